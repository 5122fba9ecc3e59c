// The DOS node kit of contrib/dos-node run as shipped, by DOSBox without a
// screen, against the real server on the demo's discs: NODE.BAT and the
// example requests are copied unchanged; of DOSBOX.CONF only the host
// directories of its three mount lines are replaced by the test's.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "program_run.h"
#include "server_process.h"

namespace {

const std::string kit = BVX_SOURCE_DIR "/contrib/dos-node";

bool dosboxInstalled() { return runIn("/", "command -v dosbox").status == 0; }

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A DOS node: its C: directory holds the kit, its configuration mounts C:,
// the server directory as S: and the server's node directories as F:.
class DosNode {
public:
    DosNode(const std::string& root, const std::string& serverDirectory) : root_(root) {
        std::filesystem::create_directories(root_ + "/c");
        for (const auto& entry : std::filesystem::directory_iterator(kit))
            std::filesystem::copy_file(entry.path(), root_ + "/c/" + entry.path().filename().string());
        std::string conf = fileText(kit + "/DOSBOX.CONF");
        const std::pair<const char*, std::string> mounts[] = {
            {"C", root_ + "/c"}, {"S", serverDirectory}, {"F", serverDirectory + "/nodes"}};
        for (const auto& [letter, directory] : mounts) {
            const std::regex line(std::string("\nmount ") + letter + " [^\n]*\n");
            EXPECT_TRUE(std::regex_search(conf, line)) << "DOSBOX.CONF mounts " << letter << ":";
            conf = std::regex_replace(conf, line, std::string("\nmount ") + letter + " " + directory + "\n");
        }
        std::ofstream(root_ + "/node.conf") << conf;
    }

    // Runs the DOS commands after the configuration's own (from a batch file
    // of the test's: DOSBox takes only a few commands on its command line) and
    // ends DOSBox; false when it had to be killed after the time limit.
    bool run(const std::vector<std::string>& commands, int seconds = 180) const {
        std::ofstream batch(root_ + "/c/TESTRUN.BAT", std::ios::binary);
        batch << "@ECHO OFF\r\n";
        for (const std::string& command : commands) batch << command << "\r\n";
        batch.close();
        std::vector<std::string> words = {"dosbox", "-conf", root_ + "/node.conf", "-c", "CALL TESTRUN.BAT", "-c", "EXIT"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string home = "HOME=" + root_;
        char* environment[] = {const_cast<char*>("SDL_VIDEODRIVER=dummy"), const_cast<char*>("SDL_AUDIODRIVER=dummy"),
                               const_cast<char*>(home.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/dosbox.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "dosbox", &actions, nullptr, argv.data(), environment);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        int status = 0;
        const bool ended = ServerProcess::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return ended;
    }

    // What NODE.BAT showed, as it keeps it in C:\NODEn.LOG, for a run saved as `name`.
    std::string transcript(const std::string& name) const { return fileText(root_ + "/c/" + name); }
    std::string dosboxOutput() const { return fileText(root_ + "/dosbox.out"); }

private:
    std::string root_;
};

// NODE n ..., then its transcript saved under `saveAs`.
std::vector<std::string> nodeRun(const std::string& arguments, const std::string& saveAs) {
    const std::string node = arguments.substr(0, arguments.find(' '));
    return {"CALL NODE " + arguments, "COPY C:\\NODE" + node + ".LOG C:\\" + saveAs};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class DosBoxNode : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dosboxInstalled()) GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox): the DOS node kit is not tried";
        const ProgramResult demo =
            runIn("/", "BVX_BIN=" BVX_BINARY_DIR " " BVX_SOURCE_DIR "/tools/make-demo.sh " + server.directory());
        ASSERT_EQ(demo.status, 0) << demo.output;
        ASSERT_TRUE(server.index("/C"));
    }
    ServerProcess server;
    ServerProcess elsewhere;   // a node directory and a server directory where no server runs
};

TEST_F(DosBoxNode, TheKitAsShippedGetsEveryAnswerAndSaysWhenItGivesUp) {
    server.start();
    ASSERT_TRUE(server.waitFor([&] { return server.read("stdout.txt").find("Ready.") != std::string::npos; }));
    const DosNode node(elsewhere.path("node1"), server.directory());
    std::filesystem::create_directories(elsewhere.path("dead/nodes/node2"));
    const DosNode lost(elsewhere.path("node2"), elsewhere.path("dead"));

    // The node of a killed server (no noserver.flg) gives up after its one minute,
    // and a second request while the first still waits is not sent: run beside the others.
    bool lostEnded = false;
    std::thread lostNode([&] {
        lostEnded = lost.run(joined({{"SET NODEWAIT=x"}, nodeRun("2 COPY E:\\UTIL\\ARJ.EXE", "GIVEUP.TXT"),
                                     nodeRun("2 COPY E:\\UTIL\\ARJ.EXE", "BUSY.TXT")}));
    });
    const bool nodeEnded = node.run(joined({nodeRun("1 COPY @3 D:\\GAMES\\DOOM.ZIP", "COPY.TXT"),
                                            nodeRun("1 SEND SHELL.REQ", "SHELL.TXT"), nodeRun("1 SEND CHECK.REQ", "CHECK.TXT"),
                                            nodeRun("1 SEND EVENT.REQ", "EVENT.TXT"), nodeRun("1 WAIT", "WAIT.TXT"),
                                            nodeRun("7 COPY E:\\UTIL\\ARJ.EXE", "NODIR.TXT")}));
    lostNode.join();
    ASSERT_TRUE(nodeEnded) << node.dosboxOutput();

    const std::string copy = node.transcript("COPY.TXT");
    EXPECT_NE(copy.find("Request NODE1.BVX sent; waiting for the server..."), std::string::npos) << copy;
    EXPECT_NE(copy.find("COPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\t292k (NDX)\r\n"), std::string::npos) << copy;
    EXPECT_EQ(fileText(server.path("nodes/node1/DOOM.ZIP")), fileText(server.path("discs/disc3/GAMES/DOOM.ZIP")));

    const std::string shell = node.transcript("SHELL.TXT");
    EXPECT_NE(shell.find("What the SHELL line wrote to F:\\NODE1\\SHELL.OUT:"), std::string::npos) << shell;
    EXPECT_TRUE(std::regex_search(shell, std::regex("\r\nPKZIP +EXE +50,000 .*\r\nARJ +EXE +30,000 .*\r\n"))) << shell;

    const std::string check = node.transcript("CHECK.TXT");
    EXPECT_NE(check.find("COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\t48k (NDX)"), std::string::npos) << check;
    EXPECT_EQ(fileText(server.path("nodes/node1/PKZIP.EXE")), fileText(server.path("plain/UTIL/PKZIP.EXE")));

    const std::string event = node.transcript("EVENT.TXT");
    EXPECT_TRUE(std::regex_search(event, std::regex("The server keeps the request as event number\r\n[0-9]+\r\n"))) << event;
    const std::string wait = node.transcript("WAIT.TXT");
    EXPECT_NE(wait.find("SHELL DIR D:\\GAMES > F:\\NODE1\\SHELL.OUT\r\n"), std::string::npos) << wait;
    EXPECT_TRUE(std::regex_search(wait, std::regex("\r\nDOOM +ZIP +300,000 "))) << wait;

    EXPECT_NE(node.transcript("NODIR.TXT").find("F:\\NODE7 does not exist."), std::string::npos)
        << node.transcript("NODIR.TXT");

    EXPECT_TRUE(lostEnded) << lost.dosboxOutput();
    EXPECT_NE(lost.transcript("GIVEUP.TXT").find("No answer from the server in time."), std::string::npos)
        << lost.transcript("GIVEUP.TXT");
    EXPECT_NE(lost.transcript("BUSY.TXT").find("S:\\NODE2.BVX is still waiting. Nothing was sent."), std::string::npos)
        << lost.transcript("BUSY.TXT");
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path("dead/NODE2.BVX")));

    // A stopped server leaves noserver.flg: the node says so at once, and the
    // request waits in the server directory for the next start.
    ASSERT_EQ(server.stop(), 0);
    ASSERT_TRUE(node.run(nodeRun("1 COPY E:\\UTIL\\ARJ.EXE", "DOWN.TXT")));
    EXPECT_NE(node.transcript("DOWN.TXT").find("The server is not running (S:\\NOSERVER.FLG)."), std::string::npos)
        << node.transcript("DOWN.TXT");
    EXPECT_TRUE(server.exists("NODE1.BVX"));
    for (const auto& entry : std::filesystem::directory_iterator(server.directory()))
        EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
}

}  // namespace
