#include "core/text/MessageBox.h"

#include <mutex>
#include <utility>

namespace msg {
namespace {

std::mutex& HandlerLock()
{
    static std::mutex lock;
    return lock;
}

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(HandlerLock());
    return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(const std::u16string& text, unsigned type, const std::u16string& caption)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(HandlerLock());
        handler = Handler();
    }
    // Called outside the lock: a box is modal and may take long.
    return handler ? handler(text, caption, type) : 0;
}

} // namespace msg
