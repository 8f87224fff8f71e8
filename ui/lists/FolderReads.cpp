#include "ui/lists/FolderReads.h"

#include "core/db/MessageDb.h"
#include "core/query/FolderQuery.h"

#include <QMetaObject>

namespace {

// Short enough that the window's longest pause stays well below what the eye
// notices, long enough for a small folder's read.
constexpr int kDefaultWaitMs = 15;
int g_waitMs = kDefaultWaitMs;
bool g_waitWhole = false;

} // namespace

int CFolderReads::WaitMs()
{
    return g_waitMs;
}

void CFolderReads::SetWaitMs(int ms)
{
    g_waitMs = ms;
}

void CFolderReads::SetWaitWhole(bool whole)
{
    g_waitWhole = whole;
}

CFolderReads::CFolderReads(const msg::CMessageDb& db, Apply apply, QObject* parent)
    : QObject(parent), apply_(std::move(apply))
{
    if (db.IsOpen()) {
        // The reader's thread only asks for a drain on the window's thread.
        reader_ = std::make_unique<msg::CListReader>(db.Path(), db.Language(), [this] {
            QMetaObject::invokeMethod(this, &CFolderReads::Drain, Qt::QueuedConnection);
        });
    }
}

CFolderReads::~CFolderReads()
{
    reader_.reset();   // joins the thread while this object still takes its calls
}

void CFolderReads::Read(const msg::CFolderQuery& query, What what)
{
    if (!reader_) {
        msg::ListReadResult failed;
        failed.final = true;
        failed.ok = false;
        apply_(failed);
        return;
    }
    msg::ListReadRequest request;
    whole_ = query.ReadWhole();
    wholeRows_.reset();
    if (whole_) {
        // The rows come as a first screen of every row; the ids are their column 0.
        request.firstPageSql = query.BuildWholeListSql();
    } else {
        if (what.firstScreenRows > 0) {
            request.countSql = query.BuildCountSql(false);
            request.firstPageSql = query.BuildFirstPageSql(what.firstScreenRows);
        }
        request.idsSql = query.BuildOrderedIdsSql();
    }
    if (what.total)
        request.totalSql = query.BuildCountSql(true);
    reader_->Request(std::move(request));
    if (g_waitMs <= 0)
        return;
    // A folder read whole shows nothing before its final result.
    if (g_waitWhole || whole_ ? reader_->WaitFinal(g_waitMs) : reader_->WaitAny(g_waitMs))
        Drain();
}

void CFolderReads::Cancel()
{
    if (!reader_)
        return;
    reader_->Cancel();
    applied_ = reader_->Newest();
}

bool CFolderReads::Busy() const
{
    // Until the owner has applied it: a result the reader holds is not shown yet.
    return reader_ && applied_ != reader_->Newest();
}

void CFolderReads::Drain()
{
    // An apply that starts another read (a command's follow-up) takes its
    // results in a drain of its own.
    if (!reader_ || applying_)
        return;
    applying_ = true;
    for (msg::ListReadResult& result : reader_->Take()) {
        if (result.generation != reader_->Newest())
            break;
        if (whole_ && result.hasFirstPage) {
            wholeRows_ = std::move(result);   // handed on with the final result
            continue;
        }
        if (whole_ && result.final && wholeRows_) {
            result.ok = result.ok && wholeRows_->ok;
            result.firstPage = std::move(wholeRows_->firstPage);
            result.hasFirstPage = true;
            wholeRows_.reset();
        }
        if (result.final)
            applied_ = result.generation;
        apply_(result);
    }
    applying_ = false;
}
