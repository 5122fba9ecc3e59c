/*
 * Tests how answers reach a node's directory through AnswerOutbox. writeResponse and
 * writeDownloadStart build the text; the outbox writes a .tmp file and renames it to the .flg
 * name. When that flag is still there or the directory is missing, the answer waits in the
 * CTL\OUTBOX spool, and deliverWaiting retries it on the steady clock. The tests also cover
 * loadSpool after a restart, the hold limit, keeper callbacks, a request kept in the request
 * spool, and a NodePolicy that refuses directories belonging to the server.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "fake_command.h"
#include "server/answer_outbox.h"
#include "server/answers.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server_fixture.h"

// Maps drive F: onto a temporary nodes directory and fixes both clocks, so paths, timestamps and
// retry times are predictable.
class AnswersTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        writeFile("drives.cfg", "F: " + directory_ + "/nodes\n");
        std::filesystem::create_directories(path("nodes/node1"));
        platform::initDosFileSystem(directory_);
        // The fixed wall clock is the source of 12/10/2026 17:49:03 in headers and activity lines.
        platform::setClockForTests([] { return platform::makeClockValue({2026, 12, 10, 17, 49, 3}); });
        request_.comPath = "F:\\NODE1\\";
        request_.row = std::make_unique<RequestRow>(request_);
        // The lambda reads steady_ through this, so advancing the member moves the outbox's steady
        // time.
        platform::setSteadyClockForTests([this] { return steady_; });
    }

    // Time passes: every waiting answer's turn comes.
    void later() {
        // 120 seconds is far beyond the retry gaps of one and two seconds seen in the schedule
        // test.
        steady_ += 120;
        outbox_.deliverWaiting();
    }

    std::string header() const {
        // The three header lines each end in CR LF, the same text a download-start flag holds.
        return installationLine() + "\r\nBrevix/2 LAN Server Response File\r\n" + noticeLine + "\r\n";
    }

    // Sends a response naming the request file, as the request of that name would.
    void respondTo(const std::string& fileName) {
        // Only the file name changes, so successive answers differ just in the name after "For: ".
        request_.fileName = fileName;
        writeResponse(outbox_, request_);
    }
    std::string respondedTo() const {
        const std::string text = readFile("nodes/node1/response.flg");
        // Skips the five characters of "For: " and takes the word up to the next blank: NODE1.BVX
        // from "Commands Executed For: NODE1.BVX - ...".
        const std::size_t start = text.find("For: ") + 5;
        return text.substr(start, text.find(' ', start) - start);
    }

    Request request_{"NODE1.BVX"};
    AnswerOutbox outbox_{"CTL\\OUTBOX"};
    // Starting value of the test steady clock; the schedule test counts its retry times from 1000.
    double steady_ = 1000;
};

// Each command's text gets its own CR LF line. A CR LF inside a result gains an extra CR: "SPAWN
// NOPE.EXE" plus "\r\nERROR..." is written as "SPAWN NOPE.EXE\r\r\nERROR...\r\n".
TEST_F(AnswersTest, ResponseListsEveryCommandWithInnerBreaksAsCrCrLf) {
    request_.commands.push_back(std::make_unique<FakeCommand>("SHELL echo", false));
    auto failed = std::make_unique<FakeCommand>("SPAWN NOPE.EXE", false);
    failed->result += "\r\nERROR: No such file or directory";
    request_.commands.push_back(std::move(failed));

    writeResponse(outbox_, request_);

    EXPECT_EQ(readFile("nodes/node1/response.flg"),
              header() + "Commands Executed For: NODE1.BVX - 12/10/2026 17:49:03\r\n" +
                  "SHELL echo\r\nSPAWN NOPE.EXE\r\r\nERROR: No such file or directory\r\n");
    // After the rename no temporary is left behind.
    EXPECT_FALSE(exists("nodes/node1/response.tmp"));
    EXPECT_EQ(activityLines().back(), "Sending response to: F:\\NODE1\\ at 12/10/2026 17:49:03");
}

TEST_F(AnswersTest, DownloadStartHoldsTheThreeHeaderLines) {
    writeDownloadStart(outbox_, request_);
    EXPECT_EQ(readFile("nodes/node1/startdl.flg"), header());
    EXPECT_FALSE(exists("nodes/node1/startdl.tmp"));
}

// A flag named RESPONSE.FLG in upper case still blocks response.flg, so A, B and C all wait while
// startdl.flg goes out at once. Once it is removed, each later() delivers one answer in order, and
// the loop removes it as the node would.
TEST_F(AnswersTest, AnswersToANodeThatCollectsSlowlyAreAllDeliveredInOrder) {
    writeFile("nodes/node1/RESPONSE.FLG", "previous");
    respondTo("A.BVX");
    respondTo("B.BVX");
    writeDownloadStart(outbox_, request_);  // another flag does not wait behind response.flg
    EXPECT_TRUE(exists("nodes/node1/startdl.flg"));
    respondTo("C.BVX");
    EXPECT_EQ(readFile("nodes/node1/RESPONSE.FLG"), "previous");
    EXPECT_FALSE(exists("nodes/node1/response.tmp"));
    EXPECT_EQ(outbox_.waitingCount(), 3u);

    std::vector<std::string> delivered;
    std::filesystem::remove(path("nodes/node1/RESPONSE.FLG"));
    for (int pass = 0; pass < 10; ++pass) {
        later();
        if (exists("nodes/node1/response.flg")) {
            delivered.push_back(respondedTo());
            std::filesystem::remove(path("nodes/node1/response.flg"));  // the node collects it
        }
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"A.BVX", "B.BVX", "C.BVX"}));
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/OUTBOX")));
}

// A second outbox over the same spool finds both waiting answers. Its first deliverWaiting runs
// without waiting and sends A; B then stays queued because A's flag is not collected. A third
// outbox sees only B, since a delivered answer leaves the spool.
TEST_F(AnswersTest, WaitingAnswersSurviveARestartOfTheServer) {
    writeFile("nodes/node1/response.flg", "previous");
    respondTo("A.BVX");
    respondTo("B.BVX");
    {
        AnswerOutbox restarted("CTL\\OUTBOX");
        restarted.loadSpool();
        EXPECT_EQ(restarted.waitingCount(), 2u);
        std::filesystem::remove(path("nodes/node1/response.flg"));
        restarted.deliverWaiting();  // at once after a start
        EXPECT_EQ(respondedTo(), "A.BVX");
        steady_ += 120;
        restarted.deliverWaiting();
        EXPECT_EQ(respondedTo(), "A.BVX");  // not collected yet
        EXPECT_EQ(restarted.waitingCount(), 1u);
    }
    AnswerOutbox again("CTL\\OUTBOX");
    again.loadSpool();
    EXPECT_EQ(again.waitingCount(), 1u);  // A was delivered and left the spool
}

// Repeated failed passes log the missing directory only once; the answer is written as soon as the
// directory exists.
TEST_F(AnswersTest, AMissingAnswerDirectoryIsReportedOnceAndServedWhenItAppears) {
    request_.comPath = "F:\\NODE9\\";
    writeDownloadStart(outbox_, request_);
    later();
    later();
    const auto& lines = activityLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ERROR: cannot open F:\\NODE9\\startdl.flg: No such file or directory"),
              1);

    std::filesystem::create_directories(path("nodes/node9"));
    later();
    EXPECT_EQ(readFile("nodes/node9/startdl.flg"), header());
    EXPECT_EQ(outbox_.waitingCount(), 0u);
}

// With a hold limit of zero hours, the answer is dropped on the first failed delivery and is never
// counted as waiting.
TEST_F(AnswersTest, AnAnswerThatCannotBeDeliveredWithinTheHoldLimitIsDropped) {
    outbox_.setHoldHours(0);
    request_.comPath = "F:\\NODE9\\";
    respondTo("A.BVX");
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_EQ(activityLines().back(), "Answer to F:\\NODE9\\response.flg dropped: not delivered within 0 hours");
}

// The no-server flag is created empty in the served directory, and lowering it twice raises
// nothing.
TEST_F(AnswersTest, NoServerFlagIsEmptyAndGoesAway) {
    raiseNoServerFlag();
    EXPECT_TRUE(exists("noserver.flg"));
    EXPECT_EQ(readFile("noserver.flg"), "");
    lowerNoServerFlag();
    EXPECT_FALSE(exists("noserver.flg"));
    lowerNoServerFlag();  // a missing flag is no error
}

namespace {

// Records what the outbox tells a keeper, with what was on disc at that moment.
class RecordingKeeper : public AnswerKeeper {
public:
    // Each callback logs its name, plus " flag" when response.flg exists at that moment.
    explicit RecordingKeeper(std::string nodeDirectory) : node_(std::move(nodeDirectory)) {}
    Status noteSending(const Answer&, const platform::FlagTemporary& temporary) override {
        struct stat st;
        // The temporary counts only if response.tmp exists on disc with the inode the outbox
        // reports; a failed stat counts as absent.
        const bool temporaryThere = ::stat((node_ + "/response.tmp").c_str(), &st) == 0 && st.st_ino == temporary.inode;
        events.push_back(std::string("sending") + (temporaryThere ? " temporary" : "") + flagState());
        return Status();
    }
    Status noteNotSent(const Answer&) override {
        events.push_back("not sent" + flagState());
        return Status();
    }
    void delivered(const Answer&) override { events.push_back("delivered" + flagState()); }
    void handedToOutbox(const Answer&) override { events.push_back("handed over" + flagState()); }

    std::vector<std::string> events;

private:
    std::string flagState() const { return std::filesystem::exists(node_ + "/response.flg") ? " flag" : ""; }
    std::string node_;
};

}  // namespace

// A direct send notes the temporary before any flag exists and reports delivery after the rename.
// A second send finds that flag uncollected and hands the answer to the outbox spool, which then
// holds one file.
TEST_F(AnswersTest, TheKeeperNotesTheTemporaryBeforeTheRenameAndLetsGoOnlyOnceTheAnswerIsDelivered) {
    auto keeper = std::make_shared<RecordingKeeper>(path("nodes/node1"));
    Answer answer{"F:\\NODE1\\", "response.tmp", "response.flg", "text"};
    answer.keeper = keeper;
    outbox_.send(answer);
    EXPECT_EQ(keeper->events, (std::vector<std::string>{"sending temporary", "delivered flag"}));

    auto second = std::make_shared<RecordingKeeper>(path("nodes/node1"));
    answer.keeper = second;
    outbox_.send(answer);  // the first is not collected: the outbox keeps the second
    EXPECT_EQ(second->events, (std::vector<std::string>{"handed over flag"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("CTL/OUTBOX")), {}), 1);
}

// After a failed open the retry comes two seconds later. For a flag that has not been collected it
// comes one second later: the answer written at 1002 is not retried at 1002.9, but is at 1003.
TEST_F(AnswersTest, AWaitingLineIsTriedOnItsOwnScheduleNotAtEveryPass) {
    request_.comPath = "F:\\NODE9\\";
    writeResponse(outbox_, request_);  // fails at 1000: next try at 1002
    std::filesystem::create_directories(path("nodes/node9"));
    steady_ += 1.5;
    outbox_.deliverWaiting();
    EXPECT_FALSE(exists("nodes/node9/response.flg"));
    steady_ += 0.5;
    outbox_.deliverWaiting();
    EXPECT_TRUE(exists("nodes/node9/response.flg"));

    writeResponse(outbox_, request_);  // not collected: tried again a second later
    std::filesystem::remove(path("nodes/node9/response.flg"));
    steady_ += 0.9;
    outbox_.deliverWaiting();
    EXPECT_FALSE(exists("nodes/node9/response.flg"));
    steady_ += 0.1;
    outbox_.deliverWaiting();
    EXPECT_TRUE(exists("nodes/node9/response.flg"));
}

namespace {

// A request taken into the spool, as the scan takes it.
std::shared_ptr<SpooledRequest> spooledRequest(RequestSpool& spool, const std::string& directory, const std::string& name) {
    // "SHELL x\r\n" is nine bytes, the size given in FoundFile below.
    std::ofstream(directory + "/" + name) << "SHELL x\r\n";
    const platform::FoundFile found{name, directory + "/" + name, 9, 0};
    const Result<SpooledFile> taken = spool.take(found);
    EXPECT_TRUE(taken.ok()) << taken.status().toString();
    // The spooled request stays tied to the spool it was taken into.
    return std::make_shared<SpooledRequest>(spool, *taken);
}

}  // namespace

// The response goes out at once while the download start waits behind an earlier startdl.flg. Once
// the response is out, the waiting start is not written at all, and both the outbox and the
// request spool end empty.
TEST_F(AnswersTest, AResponseGoesOutAheadOfItsDownloadStartWhichIsThenDropped) {
    RequestSpool spool("CTL\\QUEUE");
    request_.spooled = spooledRequest(spool, directory_, "NODE1.BVX");
    writeFile("nodes/node1/startdl.flg", "an earlier request's");
    writeDownloadStart(outbox_, request_);
    writeResponse(outbox_, request_);
    EXPECT_TRUE(exists("nodes/node1/response.flg"));
    EXPECT_EQ(outbox_.waitingCount(), 0u);

    std::filesystem::remove(path("nodes/node1/startdl.flg"));
    later();
    EXPECT_FALSE(exists("nodes/node1/startdl.flg"));
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/OUTBOX")));
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/QUEUE")));
}

TEST_F(AnswersTest, WhileTheOutboxCannotBeWrittenTheRequestKeepsItsAnswerInTheSpool) {
    // A plain file where the outbox directory should be makes keeping the answer fail, so the
    // request file is left in the queue spool.
    writeFile("CTL/OUTBOX", "a file where the outbox should be");
    RequestSpool spool("CTL\\QUEUE");
    request_.spooled = spooledRequest(spool, directory_, "NODE1.BVX");
    writeFile("nodes/node1/response.flg", "previous");
    writeResponse(outbox_, request_);
    EXPECT_EQ(activityLines().back(),
              "ERROR: cannot keep the answer to F:\\NODE1\\response.flg in CTL\\OUTBOX: Not a directory; "
              "its request stays in the spool until it is delivered");
    EXPECT_FALSE(std::filesystem::is_empty(path("CTL/QUEUE")));

    std::filesystem::remove(path("CTL/OUTBOX"));
    std::filesystem::create_directory(path("CTL/OUTBOX"));
    // With the directory back, the still-blocked answer is now kept in the outbox and its request
    // leaves the queue. It is delivered once the old flag is removed.
    later();  // still not collected: now the outbox keeps it, and the request leaves the spool
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/QUEUE")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("CTL/OUTBOX")), {}), 1);
    std::filesystem::remove(path("nodes/node1/response.flg"));
    later();
    EXPECT_EQ(respondedTo(), "NODE1.BVX");
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/OUTBOX")));
}

TEST_F(AnswersTest, AnAnswerGoesOnlyWhereThePolicyLetsNodesHaveIt) {
    // CTL is listed among the server's own directories, and the node directory is then replaced by
    // a link into it. The waiting answer is dropped with a refusal, and nothing is written into
    // CTL.
    const NodePolicy policy(NodeRules{true, true, true, {"CTL"}, {}}, serverApp().discLibrary);
    outbox_.setPolicy(policy);
    std::filesystem::create_directories(path("CTL"));
    writeFile("nodes/node1/response.flg", "not collected yet");
    respondTo("FIRST.BVX");  // waits for the node
    // The node's directory becomes a link into the server's own folder.
    std::filesystem::rename(path("nodes/node1"), path("nodes/old"));
    std::filesystem::create_directory_symlink(path("CTL"), path("nodes/node1"));
    later();
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_FALSE(exists("CTL/response.flg"));
    EXPECT_FALSE(exists("CTL/response.tmp"));
    EXPECT_EQ(activityLines().back(),
              "Answer to F:\\NODE1\\response.flg dropped: Refused: F:\\NODE1\\ belongs to the server");
}
