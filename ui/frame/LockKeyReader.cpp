/*
 * Polls the X keyboard extension for the lit state of three named indicators without ever blocking
 * the GUI thread. The constructor asks the server to intern the three names. Each timer tick takes
 * whichever replies have arrived; once all three atoms are known, it switches to asking for the
 * indicators' states and takes those on later ticks, asking again after each complete set. Both
 * phases share pending_ and answered_, so a new batch goes out only after the previous batch has
 * been fully taken. Changed is emitted on the first complete set and afterwards only when the
 * three states differ from the last report.
 */
#include "ui/frame/LockKeyReader.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
// The C header names a field "explicit", a C++ keyword.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>

namespace {

// The index order (caps, num, scroll) matches pending_, atoms_ and on_, and the order in which
// OnTick builds LockKeys.
constexpr const char* kIndicatorNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};

} // namespace

CLockKeyReader::CLockKeyReader(QObject* parent) : QObject(parent)
{
    // Only an X11 session has an xcb connection. Elsewhere connection_ stays null, no timer starts
    // and Changed is never emitted.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_)
        return;
    // The extension is the toolkit's already; saying so again costs nothing.
    xcb_discard_reply(connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION,
                                                         XCB_XKB_MINOR_VERSION).sequence);
    AskNames();
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &CLockKeyReader::OnTick);
    timer_.start();
}

CLockKeyReader::~CLockKeyReader()
{
    Discard();
}

void CLockKeyReader::OnTick()
{
    // Names come first because each state request names its indicator by atom, so no state is
    // asked for until all three atoms are back.
    if (!namesKnown_) {
        namesKnown_ = TakeNames();
        if (namesKnown_)
            AskState();
        return;
    }
    if (!TakeState())
        return;
    const LockKeys keys{on_[0], on_[1], on_[2]};
    // The first complete set is reported even when all three are off, so the panes get their first
    // text.
    if (!reported_ || !(keys == last_)) {
        reported_ = true;
        last_ = keys;
        emit Changed(keys);
    }
    AskState();
}

void CLockKeyReader::AskNames()
{
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const char* name = kIndicatorNames[i];
        // With only_if_exists set to 0, the server creates a missing atom instead of answering
        // none.
        pending_[i] = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name).sequence;
        answered_[i] = false;
    }
    asking_ = true;
    xcb_flush(connection_);
}

bool CLockKeyReader::TakeNames()
{
    return TakeReplies([this](std::size_t i, const void* reply) {
        atoms_[i] = reply ? static_cast<const xcb_intern_atom_reply_t*>(reply)->atom : xcb_atom_t(XCB_ATOM_NONE);
    });
}

void CLockKeyReader::AskState()
{
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        pending_[i] = xcb_xkb_get_named_indicator(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                                  XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID,
                                                  atoms_[i])
                          .sequence;
        answered_[i] = false;
    }
    asking_ = true;
    xcb_flush(connection_);
}

bool CLockKeyReader::TakeState()
{
    return TakeReplies([this](std::size_t i, const void* reply) {
        // A keymap without this indicator: it reads as off.
        const auto* answer = static_cast<const xcb_xkb_get_named_indicator_reply_t*>(reply);
        on_[i] = answer && answer->found && answer->on;
    });
}

bool CLockKeyReader::TakeReplies(const std::function<void(std::size_t, const void*)>& use)
{
    // connection_ is tested on each pass because Stop nulls it mid-loop when an error reply
    // arrives.
    for (std::size_t i = 0; i < pending_.size() && connection_; ++i) {
        if (answered_[i])
            continue;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // A zero return means the reply has not arrived yet; that slot stays unanswered and is
        // tried again on the next tick.
        if (!xcb_poll_for_reply(connection_, pending_[i], &reply, &error))
            continue;
        answered_[i] = true;
        // When the server answered with an error, reply is null, so each callback treats null as
        // absent.
        use(i, reply);
        std::free(reply);
        if (error) {
            std::free(error);
            Stop();
        }
    }
    if (!connection_)
        return false;
    for (bool answered : answered_)
        if (!answered)
            return false;
    asking_ = false;
    return true;
}

void CLockKeyReader::Discard()
{
    // Only unanswered requests of the current batch are discarded, so xcb does not keep replies
    // nobody will read.
    if (!connection_ || !asking_)
        return;
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (!answered_[i])
            xcb_discard_reply(connection_, pending_[i]);
    asking_ = false;
}

void CLockKeyReader::Stop()
{
    // The server refused: no state to show, and no more asking.
    Discard();
    timer_.stop();
    connection_ = nullptr;
}
