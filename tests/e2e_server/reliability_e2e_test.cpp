// What survives faults, kills and restarts: run against the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Reliability : public ::testing::Test {
protected:
    void SetUp() override {
        server_.write("drives.cfg", "E: " + server_.path("plain") + "\nF: " + server_.directory() + "/nodes\n");
        std::filesystem::create_directories(server_.path("nodes/node1"));
        std::filesystem::create_directories(server_.path("plain"));
    }

    bool ready(const ServerProcess& server) const {
        return ServerProcess::waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n"); });
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(Reliability, TheServerGoesOnWhenTheReaderOfItsOutputGoesAway) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    server_.sendOutputTo(pipeEnds[1]);
    server_.start();
    close(pipeEnds[1]);
    char first[10];
    ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);  // as `| head -c 10`
    close(pipeEnds[0]);

    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a > F:\\NODE1\\A.TXT\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    std::filesystem::remove(server_.path("nodes/node1/response.flg"));
    server_.write("B.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO b > F:\\NODE1\\B.TXT\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "Commands Executed For: B.BVX"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(has(server_.read("stderr.txt"), "Standard output is gone"));
}

TEST_F(Reliability, ASecondServerInTheSameDirectoryIsRefusedAndTouchesNothing) {
    server_.start();
    ASSERT_TRUE(ready(server_));

    ServerProcess second(ServerProcess::SameDirectory{}, server_);
    second.sendOutputTo(open("/dev/null", O_WRONLY | O_CLOEXEC));
    second.sendErrorsTo("second-stderr.txt");
    second.start();
    EXPECT_EQ(second.waitForExit(), 1);
    const std::string refusal = server_.read("second-stderr.txt");
    EXPECT_TRUE(has(refusal, "(process " + std::to_string(server_.pid()) + ")")) << refusal;
    EXPECT_TRUE(has(refusal, server_.directory())) << refusal;
    EXPECT_FALSE(server_.exists("noserver.flg"));

    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a\r\n");  // the first still serves
    EXPECT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(server_.exists("noserver.flg"));
}

TEST_F(Reliability, ACopyThatFindsTheDiscFullLeavesTheOldDestinationIntact) {
    server_.write("plain/NEW.BIN", std::string(300000, 'n'));
    server_.write("nodes/node1/OLD.BIN", "old contents");
    server_.start({"/N"}, {"/usr/bin/prlimit", "--fsize=200000"});  // files cannot grow past this: a full disc
    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nCOPY E:\\NEW.BIN F:\\NODE1\\OLD.BIN\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);

    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "ERROR: File too large"))
        << server_.read("nodes/node1/response.flg");
    EXPECT_EQ(server_.read("nodes/node1/OLD.BIN"), "old contents");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(server_.path("nodes/node1")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OLD.BIN", "response.flg"}));
}

TEST_F(Reliability, ThreeAnswersForANodeThatCollectsSlowlyAreAllDeliveredInOrder) {
    server_.write("nodes/node1/response.flg", "not collected yet");
    server_.start();
    for (const std::string name : {"A", "B", "C"}) {
        server_.write(name + ".BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO " + name + "\r\n");
        ASSERT_TRUE(server_.waitFor([&] {
            return has(server_.read("stdout.txt"), "Loading request: " + name + ".BVX") &&
                   !server_.exists(name + ".BVX");
        }));
    }
    ASSERT_TRUE(server_.waitFor([&] {
        const std::string journal = server_.read("stdout.txt");
        std::size_t sent = 0;
        for (std::size_t at = journal.find("Sending response"); at != std::string::npos;
             at = journal.find("Sending response", at + 1))
            ++sent;
        return sent == 3;
    }));

    std::vector<std::string> delivered;
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(server_.path("nodes/node1/response.flg"));  // the node collects
        ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
        const std::string response = server_.read("nodes/node1/response.flg");
        const std::size_t at = response.find("Commands Executed For: ");
        ASSERT_NE(at, std::string::npos) << response;
        delivered.push_back(response.substr(at + 23, 5));
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"A.BVX", "B.BVX", "C.BVX"}));
    EXPECT_EQ(server_.stop(), 0);
}
