// A request's life with the server killed at each step in turn: the fault-
// injecting server (brevix2-faults) kills itself before and after each
// rename, unlink and write of the hand-over from the spool to the answer;
// the real server is started again, and every request must be answered
// exactly once and every command run exactly once (a command cut off by the
// kill, between its end and the note of its result, may run again).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "server_process.h"

namespace {

const std::string faultingServer = BVX_BINARY_DIR "/test-helpers/brevix2-faults";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> filesIn(const ServerProcess& server, const std::string& directory) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(server.path(directory))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(server.path(directory)))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The server directory of the scenario: node 1 asks for a copy (which starts
// its download) and two chained programs, node 2 for one program while its
// previous response is still there, so its answer waits in the outbox.
void layOut(const ServerProcess& server) {
    server.write("drives.cfg", "E: " + server.path("plain") + "\nF: " + server.path("nodes") + "\n");
    server.write("plain/DATA.BIN", std::string(20000, 'd'));
    server.write("nodes/node2/response.flg", "previous");
    std::filesystem::create_directories(server.path("nodes/node1"));
    server.write("A.BVX",
                 "COMPATH F:\\NODE1\r\nBPS 2400\r\nCOPY E:\\DATA.BIN F:\\NODE1\\\r\n"
                 "SHELL ECHO 1 >> F:\\NODE1\\RUN1.TXT\r\n+SHELL ECHO 2 >> F:\\NODE1\\RUN2.TXT\r\n");
    server.write("B.BVX", "COMPATH F:\\NODE2\r\nSHELL ECHO b >> F:\\NODE2\\B.TXT\r\n");
}

// The fault points a run without faults passes, in order.
std::vector<std::string> faultPointsOfACleanRun(ServerProcess& server, const std::function<bool()>& finished) {
    server.useBinary(faultingServer);
    server.setEnvironment({"BVX_FAULT_LOG=" + server.path("faults.log")});
    server.start();
    EXPECT_TRUE(ServerProcess::waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n") && finished(); }));
    EXPECT_EQ(server.stop(), 0);
    std::vector<std::string> points;
    for (const std::string& line : lines(server.read("faults.log"))) points.push_back(line.substr(line.find(' ') + 1));
    std::filesystem::remove(server.path("faults.log"));
    return points;
}

// Runs the fault-injecting server until it kills itself at fault point n; what it said.
std::string killAt(ServerProcess& server, std::size_t n) {
    server.useBinary(faultingServer);
    server.setEnvironment({"BVX_FAULT_AT=" + std::to_string(n)});
    server.sendErrorsTo("fault.txt");
    server.start();
    server.waitForExit();
    const std::string said = server.read("fault.txt");
    EXPECT_TRUE(has(said, "fault point " + std::to_string(n) + " ")) << "not killed at " << n << ": " << said;
    return said;
}

// Starts the real server again until it is running and `finished`, then stops it in order.
void restart(ServerProcess& server, const std::function<bool()>& finished) {
    server.useBinary(BVX_BINARY_DIR "/brevix2");
    server.setEnvironment({});
    server.sendErrorsTo("stderr.txt");
    server.start();
    EXPECT_TRUE(ServerProcess::waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n") && finished(); }))
        << server.read("stdout.txt");
    EXPECT_EQ(server.stop(), 0);
}

// The k-th command run (from 1) may run twice when the kill fell between its end and the note of its result.
bool mayHaveRunTwice(const std::vector<std::string>& points, std::size_t killedAt, int k) {
    int run = 0;
    for (std::size_t i = 0; i < killedAt; ++i) {
        if (points[i] == "before run a command") ++run;
        if (run == k && i + 1 == killedAt)
            return points[i] == "after run a command" || points[i] == "before note a command's result";
    }
    return false;
}

void expectRunsOnce(const ServerProcess& server, const std::string& file, const std::string& line, bool mayRepeat,
                    const std::string& where) {
    const std::string text = server.read(file);
    EXPECT_TRUE(text == line || (mayRepeat && text == line + line)) << file << " " << where << ": " << text;
}

}  // namespace

TEST(CrashAtEveryStep, RequestsAreAnsweredAndCommandsRunExactlyOnceWhereverTheServerIsKilled) {
    std::vector<std::string> points;
    {
        ServerProcess clean;
        layOut(clean);
        points = faultPointsOfACleanRun(clean, [&] {
            return clean.exists("nodes/node1/response.flg") && filesIn(clean, "CTL/QUEUE").empty() &&
                   filesIn(clean, "CTL/OUTBOX").size() == 1;
        });
    }
    ASSERT_GT(points.size(), 30u);
    for (std::size_t n = 1; n <= points.size(); ++n) {
        const std::string where = "killed " + points[n - 1] + " (" + std::to_string(n) + ")";
        ServerProcess server;
        layOut(server);
        killAt(server, n);
        std::filesystem::remove(server.path("nodes/node2/response.flg"));  // node 2 collects its previous answer
        restart(server, [&] {
            return server.exists("nodes/node1/response.flg") && server.exists("nodes/node1/startdl.flg") &&
                   server.exists("nodes/node2/response.flg") && filesIn(server, "CTL/QUEUE").empty();
        });

        // Nothing waits to be sent again, and no temporary is left.
        EXPECT_EQ(filesIn(server, "CTL/OUTBOX"), std::vector<std::string>{}) << where;
        EXPECT_EQ(filesIn(server, "CTL/QUEUE"), std::vector<std::string>{}) << where;
        EXPECT_EQ(filesIn(server, "nodes/node1"),
                  (std::vector<std::string>{"DATA.BIN", "RUN1.TXT", "RUN2.TXT", "response.flg", "startdl.flg"}))
            << where;
        EXPECT_EQ(filesIn(server, "nodes/node2"), (std::vector<std::string>{"B.TXT", "response.flg"})) << where;
        EXPECT_TRUE(has(server.read("nodes/node1/response.flg"), "Commands Executed For: A.BVX")) << where;
        EXPECT_TRUE(has(server.read("nodes/node2/response.flg"), "Commands Executed For: B.BVX")) << where;
        // Commands run in the order A1 (the copy), B1, A2, A3.
        expectRunsOnce(server, "nodes/node2/B.TXT", "b\r\n", mayHaveRunTwice(points, n, 2), where);
        expectRunsOnce(server, "nodes/node1/RUN1.TXT", "1\r\n", mayHaveRunTwice(points, n, 3), where);
        expectRunsOnce(server, "nodes/node1/RUN2.TXT", "2\r\n", mayHaveRunTwice(points, n, 4), where);
        EXPECT_EQ(server.read("nodes/node1/DATA.BIN"), std::string(20000, 'd')) << where;
        if (HasFailure()) break;  // one step's story is enough
    }
}

TEST(CrashAtEveryStep, AnAnswerWaitingInTheOutboxIsDeliveredExactlyOnceWhereverTheServerIsKilled) {
    // The state after a run: node 2's answer waits in the outbox; then node 2 collects its previous answer.
    ServerProcess first;
    layOut(first);
    first.start();
    ASSERT_TRUE(first.waitFor([&] {
        return first.exists("nodes/node1/response.flg") && filesIn(first, "CTL/QUEUE").empty() &&
               filesIn(first, "CTL/OUTBOX").size() == 1;
    }));
    ASSERT_EQ(first.stop(), 0);
    std::filesystem::remove(first.path("nodes/node2/response.flg"));
    const auto copyState = [&](const ServerProcess& into) {
        std::filesystem::copy(first.directory(), into.directory(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        into.write("drives.cfg", "E: " + into.path("plain") + "\nF: " + into.path("nodes") + "\n");
    };
    const auto delivered = [](const ServerProcess& server) {
        return server.exists("nodes/node2/response.flg") && filesIn(server, "CTL/OUTBOX").empty();
    };

    std::vector<std::string> points;
    {
        ServerProcess clean;
        copyState(clean);
        points = faultPointsOfACleanRun(clean, [&] { return delivered(clean); });
    }
    ASSERT_GE(points.size(), 8u);
    for (std::size_t n = 1; n <= points.size(); ++n) {
        const std::string where = "killed " + points[n - 1] + " (" + std::to_string(n) + ")";
        ServerProcess server;
        copyState(server);
        killAt(server, n);
        restart(server, [&] { return delivered(server); });
        EXPECT_EQ(filesIn(server, "CTL/OUTBOX"), std::vector<std::string>{}) << where;
        EXPECT_EQ(filesIn(server, "nodes/node2"), (std::vector<std::string>{"B.TXT", "response.flg"})) << where;
        EXPECT_TRUE(has(server.read("nodes/node2/response.flg"), "Commands Executed For: B.BVX")) << where;
        if (HasFailure()) break;
    }
}
