// When a request file's writer is done with it, and lines added after the
// server read a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "server/request.h"
#include "server/request_readiness.h"
#include "server/request_reader.h"
#include "server/resumption.h"
#include "server/request_spool.h"
#include "request_helpers.h"
#include "server_fixture.h"

using platform::FileActivity;
using platform::Writers;

TEST(WriterIsDone, WaitsForTheWriterAndTheSettleTime) {
    const FileActivity movedIn{100, false, true};
    const FileActivity closed{100, false, false};
    const FileActivity stillOpen{100, true, false};
    struct Case {
        const char* what;
        Writers writers;
        const FileActivity* activity;
        std::optional<double> unchangedSince;
        bool endsWithLineEnd;
        double now;
        bool done;
    } cases[] = {
        {"moved in whole", Writers::none, &movedIn, {}, true, 100, true},
        {"moved in, writers unseen, no line end", Writers::unknown, &movedIn, {}, false, 100, true},
        {"moved in but reopened for writing", Writers::some, &movedIn, {}, true, 500, false},
        {"written in place, quiet for less than the settle time", Writers::none, &closed, {}, true, 100.9, false},
        {"written in place, quiet for the settle time", Writers::none, &closed, {}, true, 101, true},
        {"a writer still has it open", Writers::some, &closed, {}, true, 500, false},
        {"writers unseen, closed, line end", Writers::unknown, &closed, {}, true, 101, true},
        {"writers unseen, last line unfinished", Writers::unknown, &closed, {}, false, 101, false},
        {"writers unseen, last line unfinished, long quiet", Writers::unknown, &closed, {}, false, 110, true},
        {"writers unseen, open for writing", Writers::unknown, &stillOpen, {}, true, 109, false},
        {"not seen arriving, first look", Writers::none, nullptr, {}, true, 500, false},
        {"not seen arriving, unchanged for the settle time", Writers::none, nullptr, 100, true, 101, true},
        {"not seen arriving, unchanged for less", Writers::none, nullptr, 100, true, 100.5, false},
        {"not seen arriving, held open", Writers::some, nullptr, 100, true, 500, false},
        {"over the network, empty", Writers::unknown, nullptr, 100, false, 105, false},
        {"over the network, unchanged and whole", Writers::unknown, nullptr, 100, true, 101, true},
    };
    for (const Case& c : cases) {
        SettleFacts facts;
        facts.writers = c.writers;
        facts.activity = c.activity;
        facts.unchangedSince = c.unchangedSince;
        facts.endsWithLineEnd = c.endsWithLineEnd;
        facts.now = c.now;
        facts.settleSeconds = 1;
        EXPECT_EQ(writerIsDone(facts), c.done) << c.what;
    }
}

class ReadinessTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        platform::setSteadyClockForTests([this] { return now_; });
        serverApp().settings = ServerSettings{};
    }
    void TearDown() override {
        queue_.reset();
        ServerDirectoryTest::TearDown();
    }
    RequestQueue& queue() {
        if (!queue_) queue_ = std::make_unique<RequestQueue>();
        return *queue_;
    }
    void scanAfter(double seconds) {
        now_ += seconds;
        scanForRequests(queue());
    }
    // A node writing in place: the file open for writing until closeWriter().
    void openWriter(const std::string& name, int flags = O_CREAT | O_TRUNC) {
        writer_ = ::open(path(name).c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
        ASSERT_GE(writer_, 0);
    }
    void write(const std::string& text) const { ASSERT_EQ(::write(writer_, text.data(), text.size()), ssize_t(text.size())); }
    // The writer closes it, and a pass of the main loop takes in the change.
    void closeWriter() {
        ::close(std::exchange(writer_, -1));
        watchRequestFiles(queue());
    }

    double now_ = 1000;
    int writer_ = -1;
    std::unique_ptr<RequestQueue> queue_;
};

TEST_F(ReadinessTest, AFileWrittenInPlaceIsTakenOnceItsWriterClosedItAndItWasQuiet) {
    queue();
    openWriter("SLOW.BVX");
    write("COMPATH F:\\NODE1\r\nSHELL ECHO pa");
    scanAfter(5);
    EXPECT_TRUE(exists("SLOW.BVX"));  // held open, however long it is quiet
    write("rt\r\n");
    closeWriter();
    scanAfter(0.5);
    EXPECT_TRUE(exists("SLOW.BVX"));  // closed, but not yet quiet for a second
    scanAfter(0.5);
    ASSERT_EQ(queue().requests.size(), 1u);
    EXPECT_EQ(results(*queue().requests.front()), (std::vector<std::string>{"SHELL ECHO part"}));
}

// A writer seen to close its file needs no lease to be known done, also
// through a rename; a file opened again after that close, or renamed while
// its writer still has it, waits for the writer as before.
TEST_F(ReadinessTest, AWriterSeenClosingIsDoneAndAnyLaterOpenIsWaitedFor) {
    const struct {
        const char* story;
        std::string writtenAs;
        bool closeBeforeRename;
        bool reopen;  // another writer opens NODE1.BVX afterwards and holds it
    } cases[] = {
        {"written in place, closed", "NODE1.BVX", true, false},
        {"written in place, closed, opened again", "NODE1.BVX", true, true},
        {"written under another name, closed, renamed", "NODE1.TMP", true, false},
        {"written under another name, renamed while open", "NODE1.TMP", false, false},
        {"written under another name, closed, renamed, opened again", "NODE1.TMP", true, true},
    };
    for (const auto& c : cases) {
        queue_.reset();
        queue();
        openWriter(c.writtenAs);
        write("COMPATH F:\\NODE1\r\nSHELL one\r\n");
        if (c.closeBeforeRename) closeWriter();
        if (c.writtenAs != "NODE1.BVX") {
            ASSERT_EQ(::rename(path(c.writtenAs).c_str(), path("NODE1.BVX").c_str()), 0);
        }
        const int other = c.reopen ? ::open(path("NODE1.BVX").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        const bool held = c.reopen || !c.closeBeforeRename;
        scanAfter(2);
        EXPECT_EQ(exists("NODE1.BVX"), held) << c.story;
        if (other >= 0) ::close(other);
        if (writer_ >= 0) closeWriter();
        watchRequestFiles(queue());
        scanAfter(2);
        EXPECT_FALSE(exists("NODE1.BVX")) << c.story;
        ASSERT_EQ(queue().requests.size(), 1u) << c.story;
        EXPECT_EQ(results(*queue().requests.front()), std::vector<std::string>{"SHELL one"}) << c.story;
        // Answered: its spooled file goes.
        Request& request = *queue().requests.front();
        const std::string spooled = request.spooled->files().front();
        watchRequestFiles(queue());
        request.spooled->release();
        queue().remove(&request);
        EXPECT_FALSE(std::filesystem::exists(spooled)) << c.story;
    }
}

TEST_F(ReadinessTest, FilesThereBeforeTheServerLookedAreTakenOnceUnchangedSinceAnEarlierLook) {
    writeFile("OLD.BVX", "SHELL one\r\n");
    writeFile("GROWS.BVX", "SHELL one\r\n");
    scanAfter(0);
    EXPECT_TRUE(exists("OLD.BVX"));  // the first look only notes how it looks
    std::ofstream(path("GROWS.BVX"), std::ios::app) << "SHELL two\r\n";
    scanAfter(1);
    EXPECT_FALSE(exists("OLD.BVX"));
    EXPECT_TRUE(exists("GROWS.BVX"));  // changed since the last look
    scanAfter(1);
    EXPECT_FALSE(exists("GROWS.BVX"));
    EXPECT_EQ(results(*queue().find("GROWS.BVX")), (std::vector<std::string>{"SHELL one", "SHELL two"}));
}

TEST_F(ReadinessTest, TheSettleTimeIsASetting) {
    serverApp().settings.requestSettleSeconds = 3;
    queue();
    openWriter("NODE1.BVX");
    write("SHELL one\r\n");
    closeWriter();
    scanAfter(2);
    EXPECT_TRUE(exists("NODE1.BVX"));
    scanAfter(1);
    EXPECT_FALSE(exists("NODE1.BVX"));
}

TEST_F(ReadinessTest, LinesAddedAfterTheServerReadAFileAreServedAndNeverDeletedUnread) {
    queue();
    writeFile("NODE1.BVX", "COMPATH F:\\NODE1\r\nSHELL one\r\n");
    std::filesystem::create_hard_link(path("NODE1.BVX"), path("held"));  // the node's handle on it
    scanAfter(0);
    ASSERT_EQ(queue().requests.size(), 1u);
    const std::string spooled = queue().requests.front()->spooled->files().front();

    openWriter("held", O_APPEND);
    write("SHELL two\r\n");
    scanAfter(5);
    EXPECT_EQ(queue().requests.front()->commands.size(), 1u);  // its writer still holds it
    closeWriter();
    scanAfter(0);
    scanAfter(1);
    EXPECT_EQ(results(*queue().requests.front()), (std::vector<std::string>{"SHELL one", "SHELL two"}));
    EXPECT_TRUE(contains(activityLines(), "NODE1.BVX grew after the server had read it (" + spooled + ")"));
    EXPECT_EQ(std::filesystem::file_size(spooled), 29u);  // it keeps what was read first

    // Answered while lines are being added: the file stays, marked as read up to where it was read.
    openWriter("held", O_APPEND);
    write("SHELL three\r\n");
    Request& request = *queue().requests.front();
    request.spooled->release();
    queue().remove(&request);
    closeWriter();
    EXPECT_FALSE(exists(spooled.substr(directory_.size() + 1)));
    EXPECT_TRUE(std::filesystem::exists(spooled + ".29.READ"));

    queue_ = std::make_unique<RequestQueue>();  // a restart honours it
    requeueSpooledRequests(queue());
    EXPECT_TRUE(queue().requests.empty());
    scanAfter(0);
    scanAfter(1);
    ASSERT_EQ(queue().requests.size(), 1u);
    EXPECT_EQ(results(*queue().requests.front()), (std::vector<std::string>{"SHELL three"}));
    EXPECT_TRUE(contains(activityLines(), "NODE1.BVX has no COMPATH: it will not be answered"));
    EXPECT_FALSE(std::filesystem::exists(spooled + ".29.READ"));
}

TEST_F(ReadinessTest, AMoveOfAddedLinesThatAKillCutOffIsFinishedOnceAtTheRestart) {
    // The spool as a kill leaves it at each step of moving "SHELL two" out of a file that had
    // been read up to "SHELL one": noted (in the request's note, or in an answered file's name),
    // then the new file 00000005 placed, then the old one cut back or removed.
    const std::string moved = "M 23\n00000001.NODE1.BVX 11 5";
    const struct {
        const char* step;
        std::vector<std::pair<std::string, std::string>> files;  // in CTL/QUEUE
        std::vector<std::vector<std::string>> requests;          // the results of each request afterwards
    } cases[] = {
        {"noted", {{"00000001.NODE1.BVX", "SHELL one\r\nSHELL two\r\n"}, {"00000001.NODE1.BVX.DONE", moved}},
         {{"SHELL one"}, {"SHELL two"}}},
        {"placed",
         {{"00000001.NODE1.BVX", "SHELL one\r\nSHELL two\r\n"}, {"00000001.NODE1.BVX.DONE", moved},
          {"00000005.NODE1.BVX", "SHELL two\r\n"}},
         {{"SHELL one"}, {"SHELL two"}}},
        {"answered, marked", {{"00000001.NODE1.BVX.11.READ.5.MOVE", "SHELL one\r\nSHELL two\r\n"}}, {{"SHELL two"}}},
        {"answered, placed",
         {{"00000001.NODE1.BVX.11.READ.5.MOVE", "SHELL one\r\nSHELL two\r\n"}, {"00000005.NODE1.BVX", "SHELL two\r\n"}},
         {{"SHELL two"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        std::filesystem::remove_all(path("CTL/QUEUE"));
        for (const auto& [name, bytes] : c.files) writeFile("CTL/QUEUE/" + name, bytes);
        queue_ = std::make_unique<RequestQueue>();
        requeueSpooledRequests(queue());
        std::vector<std::vector<std::string>> served;
        for (const auto& request : queue().requests) served.push_back(results(*request));
        EXPECT_EQ(served, c.requests);
        for (const auto& entry : std::filesystem::directory_iterator(path("CTL/QUEUE")))
            EXPECT_FALSE(entry.path().string().ends_with(".MOVE")) << entry.path();
    }
}
