// The server as a service manager runs it: a server directory named on the
// command line, settings read again on SIGHUP, readiness told to the
// manager's socket, journal lines the journal stamps itself, and an activity
// log that never keeps a line back for long.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Service : public ::testing::Test {
protected:
    void SetUp() override {
        server_.write("drives.cfg", "F: " + server_.path("nodes") + "\n");
        std::filesystem::create_directories(server_.path("nodes/node1"));
    }

    bool saidInJournal(const std::string& text) {
        return ServerProcess::waitFor([&] { return has(server_.read("stdout.txt"), text); });
    }

    // Sends a request that runs a SHELL line and gives its answer.
    std::string answerToShell(const std::string& name) {
        std::filesystem::remove(server_.path("nodes/node1/response.flg"));
        server_.write(name + ".BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO " + name + "\r\n");
        if (!server_.waitForFile("nodes/node1/response.flg")) return "no answer";
        return server_.read("nodes/node1/response.flg");
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(Service, SighupReadsTheSettingsAgainAndRefusesABadFileKeepingWhatItHad) {
    server_.write("server.cfg", "NODE_SHELL = YES\n");
    server_.start();
    ASSERT_TRUE(saidInJournal(" Ready.\n"));
    EXPECT_FALSE(has(answerToShell("FIRST"), "ERROR: "));

    server_.write("server.cfg", "NODE_SHELL = NO\n");
    std::filesystem::create_directories(server_.path("plain"));
    server_.write("drives.cfg", "F: " + server_.path("nodes") + "\nE: " + server_.path("plain") + "\n");
    kill(server_.pid(), SIGHUP);
    ASSERT_TRUE(saidInJournal("server.cfg: NODE_SHELL YES -> NO\n")) << server_.read("stdout.txt");
    EXPECT_TRUE(saidInJournal("drives.cfg: E: " + server_.path("plain") + " (new)\n"));
    EXPECT_TRUE(has(answerToShell("SECOND"), "ERROR: not allowed here (NODE_SHELL = NO in server.cfg)"));

    // A bad line refuses the whole file: NODE_SHELL stays NO, though the file now says YES.
    server_.write("server.cfg", "NODE_SHELL = YES\nNODE_SPAWN = maybe\n");
    kill(server_.pid(), SIGHUP);
    ASSERT_TRUE(saidInJournal("server.cfg line 2: NODE_SPAWN takes YES or NO\n")) << server_.read("stdout.txt");
    EXPECT_TRUE(saidInJournal("server.cfg not taken: the server keeps the settings it had\n"));
    EXPECT_TRUE(has(answerToShell("THIRD"), "ERROR: not allowed here (NODE_SHELL = NO in server.cfg)"));

    // Nothing new: said so.
    server_.write("server.cfg", "NODE_SHELL = NO\n");
    kill(server_.pid(), SIGHUP);
    EXPECT_TRUE(saidInJournal(" Nothing changed.\n"));
    EXPECT_EQ(server_.stop(SIGTERM), 0) << "a hangup without a console does not stop the server";
}

namespace {

// A datagram socket of the test's own, where the server is told to report.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& name) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    // The next message, or "" after a generous wait.
    std::string receive() const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1) return "";
        char buffer[512];
        const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
    }

private:
    int fd_;
    bool bound_ = false;
};

}  // namespace

TEST_F(Service, ReadinessAndStoppingReachTheServiceManagersSocket) {
    for (const std::string& name : {server_.path("notify.socket"), "@bvx-notify-" + std::to_string(getpid())}) {
        SCOPED_TRACE(name);
        const NotifySocket socket(name);
        ASSERT_TRUE(socket.bound()) << std::strerror(errno);
        server_.setEnvironment({"NOTIFY_SOCKET=" + name});
        server_.start();
        EXPECT_EQ(socket.receive(), "READY=1");
        EXPECT_TRUE(saidInJournal(" Ready.\n"));
        kill(server_.pid(), SIGTERM);
        EXPECT_EQ(socket.receive(), "STOPPING=1");
        EXPECT_EQ(server_.waitForExit(), 0);
    }
}

TEST_F(Service, JournalLinesCarryNoSecondTimeStampWhenTheJournalStampsThem) {
    server_.write("stdout.txt", "");
    struct stat journal {};
    ASSERT_EQ(stat(server_.path("stdout.txt").c_str(), &journal), 0);
    server_.setEnvironment({"JOURNAL_STREAM=" + std::to_string(journal.st_dev) + ":" + std::to_string(journal.st_ino)});
    server_.start();
    ASSERT_TRUE(saidInJournal("\nReady.\n")) << server_.read("stdout.txt");
    EXPECT_EQ(server_.stop(), 0);
    const std::string lines = server_.read("stdout.txt");
    EXPECT_TRUE(lines.starts_with("Initializing...\nBrevix/2 ")) << lines;
    EXPECT_TRUE(has(lines, "\nBrevix/2 stopped (stop signal)")) << lines;

    // Another stream (the output went to a file of its own): stamped as before.
    server_.setEnvironment({"JOURNAL_STREAM=1:1"});
    server_.start();
    ASSERT_TRUE(saidInJournal(" Ready.\n"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_EQ(server_.read("stdout.txt")[2], '/') << server_.read("stdout.txt");
}

TEST_F(Service, DirectoryOptionNamesTheServerDirectory) {
    const std::string elsewhere = "/";
    for (const std::string& option : {std::string("-C"), std::string("--directory")}) {
        const ProgramResult check = runIn(elsewhere, brevix2 + " " + option + " " + server_.directory() + " --check");
        EXPECT_TRUE(has(check.output, "server directory " + server_.directory() + ")")) << check.output;
    }
    const ProgramResult missing = runIn(elsewhere, brevix2 + " -C " + server_.path("gone") + " --check");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(has(missing.output, "cannot use " + server_.path("gone") + " as the server directory: ")) << missing.output;
    EXPECT_EQ(runIn(elsewhere, brevix2 + " -C").status, 2);

    // Serving: a directory beginning with /N is a directory, not the switch /N.
    ServerProcess nas;
    std::filesystem::create_directories(nas.path("NAS"));
    nas.write("NAS/drives.cfg", "C: " + nas.path("NAS") + "\n");
    nas.write("NAS/KVT_DOS.EXE", "#!/bin/sh\necho indexed > INDEXED.TXT\n");
    chmod(nas.path("NAS/KVT_DOS.EXE").c_str(), 0755);
    nas.start({"-C", "NAS"});  // relative to where it is started: the test's directory
    ASSERT_TRUE(nas.waitForFile("NAS/CTL/SERVER.LCK")) << nas.read("stderr.txt");
    EXPECT_TRUE(nas.waitForFile("NAS/INDEXED.TXT")) << "the indexer ran";
    EXPECT_EQ(nas.stop(), 0);
    EXPECT_TRUE(nas.exists("NAS/noserver.flg"));
    EXPECT_FALSE(nas.exists("CTL"));
}

TEST_F(Service, ActivityLogLinesReachTheFileWithinSecondsWithoutAStop) {
    server_.start();
    ASSERT_TRUE(saidInJournal(" Ready.\n"));
    // One short request: far less than a block of the log.
    answerToShell("BRIEF");
    EXPECT_TRUE(ServerProcess::waitFor([&] { return has(server_.read("BVX.LOG"), "Loading request: BRIEF.BVX at "); }))
        << server_.read("BVX.LOG");
    EXPECT_EQ(server_.stop(SIGKILL), -1);  // killed: what had waited its seconds is there all the same
    EXPECT_TRUE(has(server_.read("BVX.LOG"), "Loading request: BRIEF.BVX at "));
}

// contrib/bvx-node.sh names its request from its process id: every name
// fits DOS's 8.3 and runs one after another (pids 10 000 and over among
// them, as on any busy machine) never share one.
TEST_F(Service, TheLinuxNodeScriptNamesEveryRequestApartWithinEightThree) {
    server_.write("fake-submit", "#!/bin/sh\necho \"$2\"\n");  // says the name it was given
    chmod(server_.path("fake-submit").c_str(), 0755);
    std::set<std::string> names;
    for (int run = 0; run < 20; ++run) {
        const ProgramResult result = runIn(server_.directory(), "BVX_SUBMIT=./fake-submit sh " BVX_SOURCE_DIR
                                                                "/contrib/bvx-node.sh -s . -n nodes/node1 'E:\\X.ZIP'");
        ASSERT_EQ(result.status, 0) << result.output;
        const std::string name = result.output.substr(0, result.output.find('\n'));
        EXPECT_LE(name.size(), 12u) << name;
        EXPECT_TRUE(name.ends_with(".BVX")) << name;
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), name.size() - 4) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}
