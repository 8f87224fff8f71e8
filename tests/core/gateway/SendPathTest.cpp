// The send worker's guarantees about the store and the stop: nothing goes out
// that cannot be filed (a full disk says so), a filing that fails ends the
// run with SQLite's own message, a cancel during connect ends at once, and
// overlapping batches report in batch order.

#include "GatewayFixture.h"

#include "tests/support/SmallFileSystem.h"
#include "tests/support/sqlite/FullStore.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include "core/gateway/StatusText.h"
#include "core/gateway/Workers.h"
#include "core/send/OutboxSendLock.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace gwtest;
using testsupport::ReplyShape;

namespace {

class SendPathTest : public SendWorkerTest {
protected:
    bool HasStoreError() const
    {
        const std::u16string start = Text(u"TCP_ERR_STORE").substr(0, 20);
        for (const auto& t : StatusTexts(*window))
            if (t.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(SendPathTest, LockHeldPastTheBusyTimeOutDelaysTheSendAndLosesNothing)
{
    AddRows(10);
    const auto start = std::chrono::steady_clock::now();
    {
        // Another program writes the store longer than the busy time-out
        // (the store can still be opened and read meanwhile).
        testsupport::StoreLockHolder writer(store.path(), 6000, false);
        ASSERT_TRUE(writer.Taken());
        EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 10);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000))
        << "the run did not wait for the lock";
    EXPECT_FALSE(HasStoreError());
    EXPECT_EQ(gateway.SentMessageIds().size(), 10u);
    EXPECT_EQ(Count("tblOutbox"), 0);
}

TEST_F(SendPathTest, OutboxBeingSentByAnotherRunSendsNothingAndSaysSo)
{
    AddRows(10);
    auto mainWindow = std::make_shared<testsupport::RecordingTarget>();
    client->SetMainWindow(mainWindow);
    {
        const msg::COutboxSendLock other(store.handle());   // another run, as the service's would be
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    }
    EXPECT_TRUE(gateway.Requests().empty());
    // The progress window says it, and so does the main window's status bar,
    // which stays once the progress window has closed.
    for (const auto& target : {window, mainWindow}) {
        const auto shown = StatusTexts(*target);
        EXPECT_NE(std::find(shown.begin(), shown.end(), Text(u"TCP_OUTBOX_BUSY")), shown.end());
    }
    EXPECT_FALSE(Text(u"TCP_OUTBOX_BUSY").empty());

    // Once the other run has ended, the next one sends.
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 10);
    EXPECT_EQ(Count("tblOutbox"), 0);
}

TEST_F(SendPathTest, FullDiskSendsNothingAndSaysSo)
{
    AddRows(10);
    {
        testsupport::FullStoreForNewConnections full;   // the send's own connection
        EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    }
    EXPECT_TRUE(gateway.Requests().empty());
    const auto texts = StatusTexts(*window);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        msg::FormatInserts(Text(u"TCP_ERR_DISKFULL"),
                                           {u"Cannot write the outbox: database or disk is full"})),
              texts.end());
    EXPECT_EQ(Count("tblOutbox"), 10);
    EXPECT_EQ(Count("tblSentItems"), 0);

    // With room again, every message goes out once.
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 10);
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(sent.size(), 10u);
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 10u);
    EXPECT_EQ(Count("tblOutbox"), 0);
}

// Free room left on the disk once the first batch is on the wire: enough
// for its filing and the check of one more batch alone, not for the check
// of that batch beside the filing still pending.
constexpr std::uint64_t kRoomLeftDuringTheRun = 1024 * 1024;

TEST_F(SendPathTest, DiskThatFillsDuringTheRunLetsOutNoBatchThatCannotBeFiled)
{
    testsupport::SmallFileSystem disk(16 * 1024 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    AddRows(2000);
    const auto file = disk.path() / "db.db";
    store.CopyFileTo(file);
    msg::CMessageDb onDisk(texts);
    ASSERT_TRUE(onDisk.Open(file.string()));
    const auto count = [&onDisk](const char* table) { return onDisk.CountTableRows(table); };
    std::atomic<bool> filled{false};
    gateway.SetOnRequest([&](const testsupport::GatewayRequest&) {
        if (!filled.exchange(true))
            EXPECT_TRUE(disk.FillLeaving(kRoomLeftDuringTheRun));
    });

    EXPECT_EQ(msg::SendOutboxThread(*client, onDisk), 1000);
    EXPECT_EQ(gateway.Batches().size(), 1u) << "a batch went out that might not be filed";
    const auto shown = StatusTexts(*window);
    const std::u16string full = Text(u"TCP_ERR_DISKFULL").substr(0, 20);
    EXPECT_NE(std::find_if(shown.begin(), shown.end(), [&](const auto& t) { return t.rfind(full, 0) == 0; }),
              shown.end());
    EXPECT_EQ(count("tblSentItems"), 1000);

    // With room again the rest goes out; nothing was accepted twice.
    disk.Unfill();
    EXPECT_EQ(msg::SendOutboxThread(*client, onDisk), 1000);
    gateway.SetOnRequest({});
    const auto sent = gateway.SentMessageIds();
    EXPECT_EQ(sent.size(), 2000u);
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 2000u);
    EXPECT_EQ(count("tblOutbox"), 0);
    EXPECT_EQ(count("tblSentItems"), 2000);
}

// Makes a file unwritable for as long as it lives: by its mode for a user,
// by the immutable flag for root, whom file modes do not bind.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::filesystem::path& path) : path_(path)
    {
        if (::geteuid() != 0) {
            done_ = ::chmod(path_.c_str(), 0444) == 0;
            return;
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            done_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~UnwritableFile()
    {
        if (fd_ < 0) {
            ::chmod(path_.c_str(), 0644);
            return;
        }
        int flags = 0;
        if (done_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd_);
    }
    bool Done() const { return done_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

TEST_F(SendPathTest, ReadOnlyFileSendsNothing)
{
    AddRows(10);
    {
        UnwritableFile readOnly(store.path());
        if (!readOnly.Done())
            GTEST_SKIP() << "this file system cannot make the file unwritable";
        EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 0);
    }
    EXPECT_TRUE(gateway.Requests().empty());
    EXPECT_TRUE(HasStoreError());
    EXPECT_EQ(Count("tblOutbox"), 10);
}

TEST_F(SendPathTest, FilingThatFailsEndsTheRunAndKeepsItsRows)
{
    AddRows(2500, 1);
    // The second batch's filing fails as a whole; the third is already on
    // the wire by then and is still filed.
    store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON tblSentItems WHEN NEW.PKID = 1500 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 1500);
    EXPECT_EQ(gateway.Batches().size(), 3u);
    const auto texts = StatusTexts(*window);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        msg::FormatInserts(Text(u"TCP_ERR_STORE"), {u"Cannot file the send results: refused"})),
              texts.end());
    EXPECT_EQ(store.Value("SELECT min(pkId) || '-' || max(pkId) || '/' || count(*) FROM tblOutbox"), "1001-2000/1000");
    EXPECT_EQ(store.Value("SELECT count(*) FROM tblSentItems WHERE pkId BETWEEN 1001 AND 2000"), "0");
}

TEST_F(SendPathTest, OverlappedBatchesReportInBatchOrder)
{
    AddRows(2500);
    ReplyShape slow;   // a slow reply lets the filing of the batch before run beside it
    slow.delay = std::chrono::milliseconds(50);
    gateway.SetShape(testsupport::kSendPath, slow);
    EXPECT_EQ(msg::SendOutboxThread(*client, store.db()), 2500);
    const auto batches = gateway.Batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].RecipientCount(), 500u);
    std::string order;
    for (const auto& t : StatusTexts(*window)) {
        if (t == Text(u"TCP_SENDING"))
            order += 'S';
        else if (t == Text(u"TCP_WAITING"))
            order += 'W';
        else if (t == Text(u"TCP_PROCESSING"))
            order += 'P';
        else if (t == Text(u"TCP_CONECTED") + u"\n")
            order += 'C';
    }
    EXPECT_EQ(order, "SCWPSCWPSCWP");
    EXPECT_EQ(Count("tblOutbox"), 0);
}

// A listener whose queue is full: a connect to it waits for an answer.
class FullListener {
public:
    FullListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
    }
    ~FullListener()
    {
        for (int c : fillers_)
            ::close(c);
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(SendPathTest, CancelDuringConnectEndsAtOnce)
{
    FullListener listener;
    msg::MessengerConfig config = msg::LoadConfig();
    config.port = listener.Port();
    config.connectTimeoutMs = 60000;
    msg::CTcpIpClient slow(texts, log.get(), config, {});
    std::thread cancel([&] {
        while (!slow.IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        slow.Cancel();
    });
    msg::CRequestText request;
    request.Append("GET / HTTP/1.1\r\n\r\n");
    msg::GatewayReply reply;
    msg::ExchangeOptions options;
    options.cancellable = true;
    options.awaitReplyOnceWritten = true;
    EXPECT_FALSE(slow.Exchange(request, window, reply, options));
    cancel.join();
    EXPECT_FALSE(reply.written);
    const auto texts = StatusTexts(*window);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), Text(u"TCP_CANCELLED") + u"\n");
}

} // namespace
