#include <gtest/gtest.h>

#include <algorithm>

#include "fake_command.h"
#include "server/answers.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server_fixture.h"

class AnswersTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        writeFile("drives.cfg", "F: " + directory_ + "/nodes\n");
        std::filesystem::create_directories(path("nodes/node1"));
        platform::initDosFileSystem(directory_);
        platform::setClockForTests([] { return platform::makeClockValue({2026, 12, 10, 17, 49, 3}); });
        request_.comPath = "F:\\NODE1\\";
        request_.row = std::make_unique<RequestRow>(request_);
    }

    std::string header() const {
        return installationLine() + "\r\nBrevix/2 LAN Server Response File\r\n" + noticeLine + "\r\n";
    }

    // Sends a response naming the request file, as the request of that name would.
    void respondTo(const std::string& fileName) {
        request_.fileName = fileName;
        writeResponse(outbox_, request_);
    }
    std::string respondedTo() const {
        const std::string text = readFile("nodes/node1/response.flg");
        const std::size_t start = text.find("For: ") + 5;
        return text.substr(start, text.find(' ', start) - start);
    }

    Request request_{"NODE1.BVX"};
    AnswerOutbox outbox_{"CTL\\OUTBOX"};
};

TEST_F(AnswersTest, ResponseListsEveryCommandWithInnerBreaksAsCrCrLf) {
    request_.commands.push_back(std::make_unique<FakeCommand>("SHELL echo", false));
    auto failed = std::make_unique<FakeCommand>("SPAWN NOPE.EXE", false);
    failed->result += "\r\nERROR: No such file or directory";
    request_.commands.push_back(std::move(failed));

    writeResponse(outbox_, request_);

    EXPECT_EQ(readFile("nodes/node1/response.flg"),
              header() + "Commands Executed For: NODE1.BVX - 12/10/2026 17:49:03\r\n" +
                  "SHELL echo\r\nSPAWN NOPE.EXE\r\r\nERROR: No such file or directory\r\n");
    EXPECT_FALSE(exists("nodes/node1/response.tmp"));
    EXPECT_EQ(activityLines().back(), "Sending response to: F:\\NODE1\\ at 12/10/2026 17:49:03");
}

TEST_F(AnswersTest, DownloadStartHoldsTheThreeHeaderLines) {
    writeDownloadStart(outbox_, request_);
    EXPECT_EQ(readFile("nodes/node1/startdl.flg"), header());
    EXPECT_FALSE(exists("nodes/node1/startdl.tmp"));
}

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
        outbox_.deliverWaiting();
        if (exists("nodes/node1/response.flg")) {
            delivered.push_back(respondedTo());
            std::filesystem::remove(path("nodes/node1/response.flg"));  // the node collects it
        }
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"A.BVX", "B.BVX", "C.BVX"}));
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(path("CTL/OUTBOX")));
}

TEST_F(AnswersTest, WaitingAnswersSurviveARestartOfTheServer) {
    writeFile("nodes/node1/response.flg", "previous");
    respondTo("A.BVX");
    respondTo("B.BVX");
    {
        AnswerOutbox restarted("CTL\\OUTBOX");
        restarted.loadSpool();
        EXPECT_EQ(restarted.waitingCount(), 2u);
        std::filesystem::remove(path("nodes/node1/response.flg"));
        restarted.deliverWaiting();
        EXPECT_EQ(respondedTo(), "A.BVX");
        restarted.deliverWaiting();
        EXPECT_EQ(respondedTo(), "A.BVX");  // not collected yet
        EXPECT_EQ(restarted.waitingCount(), 1u);
    }
    AnswerOutbox again("CTL\\OUTBOX");
    again.loadSpool();
    EXPECT_EQ(again.waitingCount(), 1u);  // A was delivered and left the spool
}

TEST_F(AnswersTest, AMissingAnswerDirectoryIsReportedOnceAndServedWhenItAppears) {
    request_.comPath = "F:\\NODE9\\";
    writeDownloadStart(outbox_, request_);
    outbox_.deliverWaiting();
    const auto& lines = activityLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR: cannot open F:\\NODE9\\startdl.flg"), 1);

    std::filesystem::create_directories(path("nodes/node9"));
    outbox_.deliverWaiting();
    EXPECT_EQ(readFile("nodes/node9/startdl.flg"), header());
    EXPECT_EQ(outbox_.waitingCount(), 0u);
}

TEST_F(AnswersTest, AnAnswerThatCannotBeDeliveredWithinTheHoldLimitIsDropped) {
    outbox_.setHoldHours(0);
    request_.comPath = "F:\\NODE9\\";
    respondTo("A.BVX");
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_EQ(activityLines().back(), "Answer to F:\\NODE9\\response.flg dropped: not delivered within 0 hours");
}

TEST_F(AnswersTest, NoServerFlagIsEmptyAndGoesAway) {
    raiseNoServerFlag();
    EXPECT_TRUE(exists("noserver.flg"));
    EXPECT_EQ(readFile("noserver.flg"), "");
    lowerNoServerFlag();
    EXPECT_FALSE(exists("noserver.flg"));
    lowerNoServerFlag();  // a missing flag is no error
}

TEST_F(AnswersTest, AnAnswerGoesOnlyWhereThePolicyLetsNodesHaveIt) {
    const NodePolicy policy(NodeRules{true, true, true, {"CTL"}, {}}, serverApp().discLibrary);
    outbox_.setPolicy(policy);
    std::filesystem::create_directories(path("CTL"));
    writeFile("nodes/node1/response.flg", "not collected yet");
    respondTo("FIRST.BVX");  // waits for the node
    // The node's directory becomes a link into the server's own folder.
    std::filesystem::rename(path("nodes/node1"), path("nodes/old"));
    std::filesystem::create_directory_symlink(path("CTL"), path("nodes/node1"));
    outbox_.deliverWaiting();
    EXPECT_EQ(outbox_.waitingCount(), 0u);
    EXPECT_FALSE(exists("CTL/response.flg"));
    EXPECT_FALSE(exists("CTL/response.tmp"));
    EXPECT_EQ(activityLines().back(),
              "Answer to F:\\NODE1\\response.flg dropped: Access denied: F:\\NODE1\\ belongs to the server");
}
