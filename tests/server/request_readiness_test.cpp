// When a request file's writer is done with it, and lines added after the
// server read a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "server/request.h"
#include "server/request_readiness.h"
#include "server/request_reader.h"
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
    const std::string spooled = queue().requests.front()->spoolFiles.front();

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
    queue().spool.release(request);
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
