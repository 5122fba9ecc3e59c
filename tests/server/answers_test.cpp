#include <gtest/gtest.h>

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

    Request request_{"NODE1.BVX"};
};

TEST_F(AnswersTest, ResponseListsEveryCommandWithInnerBreaksAsCrCrLf) {
    request_.commands.push_back(std::make_unique<FakeCommand>("SHELL echo", false));
    auto failed = std::make_unique<FakeCommand>("SPAWN NOPE.EXE", false);
    failed->result += "\r\nERROR: No such file or directory";
    request_.commands.push_back(std::move(failed));

    writeResponse(request_);

    EXPECT_EQ(readFile("nodes/node1/response.flg"),
              header() + "Commands Executed For: NODE1.BVX - 12/10/2026 17:49:03\r\n" +
                  "SHELL echo\r\nSPAWN NOPE.EXE\r\r\nERROR: No such file or directory\r\n");
    EXPECT_FALSE(exists("nodes/node1/response.tmp"));
    EXPECT_EQ(activityLines().back(), "Sending response to: F:\\NODE1\\ at 12/10/2026 17:49:03");
}

TEST_F(AnswersTest, DownloadStartHoldsTheThreeHeaderLines) {
    writeDownloadStart(request_);
    EXPECT_EQ(readFile("nodes/node1/startdl.flg"), header());
    EXPECT_FALSE(exists("nodes/node1/startdl.tmp"));
}

TEST_F(AnswersTest, AnUncollectedAnswerIsNeverReplaced) {
    writeFile("nodes/node1/RESPONSE.FLG", "previous");
    writeResponse(request_);
    EXPECT_EQ(readFile("nodes/node1/RESPONSE.FLG"), "previous");
    EXPECT_TRUE(exists("nodes/node1/response.tmp"));
}

TEST_F(AnswersTest, AMissingAnswerDirectoryIsReported) {
    request_.comPath = "F:\\NODE9\\";
    writeDownloadStart(request_);
    EXPECT_EQ(activityLines().back(), "ERROR: cannot open F:\\NODE9\\startdl.flg");
}

TEST_F(AnswersTest, NoServerFlagIsEmptyAndGoesAway) {
    raiseNoServerFlag();
    EXPECT_TRUE(exists("noserver.flg"));
    EXPECT_EQ(readFile("noserver.flg"), "");
    lowerNoServerFlag();
    EXPECT_FALSE(exists("noserver.flg"));
    lowerNoServerFlag();  // a missing flag is no error
}
