// The server directory shared with nodes on other machines through a real
// Samba server: smbd runs as the test's own, on a free loopback port, with a
// private configuration made of the README's share definitions, and nodes
// reach the shares with libsmbclient (tests/helpers/smb/smb_node.cpp) the
// way DOS and Windows nodes do, writing their requests in every way nodes
// write them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include "server_process.h"

namespace {

// Helper program that plays a node over SMB; every SambaServer::node call runs it.
const std::string smbNode = BVX_BINARY_DIR "/test-helpers/smb_node";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one byte past each hit, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string programOnPath(const std::string& name) {
    // Looks only in these fixed directories, not in PATH, and returns an empty string when none
    // holds an executable.
    for (const char* directory : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        const std::string path = std::string(directory) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Result of runProgram; status stays -1 when the program could not be started or did not exit
// normally.
struct Finished {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program without a shell (node steps hold backslashes and spaces).
Finished runProgram(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    // posix_spawn takes char* arguments; the strings are only read, so casting away const is
    // enough.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    Finished result;
    // On a pipe failure the result comes back with status -1 and no output.
    if (::pipe2(ends, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both output and errors go into the one pipe, so a failing node's messages end up in
    // Finished::output.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    pid_t pid = -1;
    // Because the pipe ends are close-on-exec, the child keeps only the duplicated descriptors 1
    // and 2.
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // read reaches end of file only after every write end is closed, which is why the parent
    // closes its own copy before this loop.
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, got);
    ::close(ends[0]);
    int status = 0;
    // Waiting after the pipe is drained means the child never blocks on a full pipe while the
    // parent waits.
    if (started && ::waitpid(pid, &status, 0) == pid) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The Samba share definitions of the README's section on several machines,
// for these directories and this user.
std::string readmeShares(const std::string& serverDirectory, const std::string& nodesDirectory) {
    // Reads the share definitions straight from the README, so the tests and testparm check
    // exactly what users are told to configure.
    std::ifstream in(BVX_SOURCE_DIR "/README.md");
    const std::string readme(std::istreambuf_iterator<char>(in), {});
    const std::size_t section = readme.find("## Several machines: sharing the server directory");
    const std::size_t start = readme.find("```ini\n", section);
    if (section == std::string::npos || start == std::string::npos) return {};
    // Skips the 7 characters of "```ini\n" and stops before the closing fence; an empty string
    // comes back when the section or its block is missing.
    std::string shares = readme.substr(start + 7, readme.find("\n```", start) - start - 7) + "\n";
    const auto replace = [&shares](const std::string& from, const std::string& to) {
        // Resuming past the inserted text keeps a replacement that contains the searched text from
        // being matched again.
        for (std::size_t at = shares.find(from); at != std::string::npos; at = shares.find(from, at + to.size()))
            shares.replace(at, from.size(), to);
    };
    // The longer nodes path is replaced first, so it is not caught by the replacement of its
    // /srv/brevix prefix.
    replace("/srv/bbs/nodes", nodesDirectory);
    replace("/srv/brevix", serverDirectory);
    // The share then acts as the user running the test, so files nodes create belong to that user.
    replace("force user = brevix", "force user = " + std::string(::getpwuid(::geteuid())->pw_name));
    return shares;
}

// What this machine lacks to run the tests; empty when it has it all.
std::string whatIsMissing() {
    // Gives a reason to skip when smbd, testparm or the helper is absent, or when not root.
    if (programOnPath("smbd").empty() || programOnPath("testparm").empty() || ::access(smbNode.c_str(), X_OK) != 0)
        return "needs the Debian packages samba, smbclient and libsmbclient-dev (smbd, testparm, libsmbclient)";
    if (::geteuid() != 0) return "smbd serves a share only when started as root";
    return {};
}

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back; 0 is
// returned if either call fails.
int freeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// True when something listens on the loopback port; used to tell when smbd is ready.
bool accepts(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// smbd with a private configuration in a scratch directory of its own.
class SambaServer {
public:
    SambaServer(const std::string& serverDirectory, const std::string& nodesDirectory) {
        char pattern[] = "/tmp/bvx-samba-XXXXXX";
        scratch_ = ::mkdtemp(pattern);
        // These are the directories the generated configuration points smbd at, so it touches
        // nothing outside its scratch directory.
        for (const char* directory : {"run", "lock", "state", "cache", "private", "ncalrpc"})
            std::filesystem::create_directories(scratch_ + "/" + directory);
        port_ = freeLoopbackPort();
        // The global part keeps smbd on loopback at the chosen port and maps unknown users to
        // guest, so nodes connect without accounts; the README's shares follow.
        std::ofstream(config()) << "[global]\n"
                                << "   smb ports = " << port_ << "\n"
                                << "   interfaces = 127.0.0.1\n   bind interfaces only = yes\n"
                                << "   pid directory = " << scratch_ << "/run\n"
                                << "   lock directory = " << scratch_ << "/lock\n"
                                << "   state directory = " << scratch_ << "/state\n"
                                << "   cache directory = " << scratch_ << "/cache\n"
                                << "   private dir = " << scratch_ << "/private\n"
                                << "   ncalrpc dir = " << scratch_ << "/ncalrpc\n"
                                << "   log file = " << scratch_ << "/smbd.log\n"
                                << "   server role = standalone server\n   disable netbios = yes\n"
                                << "   map to guest = Bad User\n   guest ok = yes\n"
                                << "   load printers = no\n   printcap name = /dev/null\n   disable spoolss = yes\n\n"
                                << readmeShares(serverDirectory, nodesDirectory);
    }
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;
    ~SambaServer() {
        // pid_ stays -1 when start was never called or failed, and then nothing is signalled.
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);  // smbd leads a session of its own: its helpers go with it
            ::waitpid(pid_, nullptr, 0);
        }
        // Removes the generated configuration, logs and smbd state along with the scratch
        // directory.
        std::filesystem::remove_all(scratch_);
    }

    // Starts smbd and waits until it accepts connections; what it said when it did not.
    std::string start() {
        const std::string smbd = programOnPath("smbd");
        const std::string output = scratch_ + "/smbd.out";
        const std::string configuration = config();
        std::vector<char*> argv{const_cast<char*>(smbd.c_str()), const_cast<char*>("--foreground"),
                                const_cast<char*>("--debug-stdout"), const_cast<char*>("-s"),
                                const_cast<char*>(configuration.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard error is duplicated from the file opened as standard output, so both land in
        // smbd.out for the failure message.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Polling ends as soon as the port accepts or smbd exits on its own, instead of waiting
        // the whole time limit for a dead process.
        const bool up = pid_ > 0 && ServerProcess::waitFor([&] {
            return accepts(port_) || ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        });
        // Checking the port again tells an early exit of smbd apart from a successful start.
        if (up && accepts(port_)) return {};
        std::ifstream in(output);
        return "smbd did not start: " + std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A node's session: the steps of tests/helpers/smb/smb_node.cpp.
    Finished node(const std::vector<std::string>& steps) const {
        // The helper takes the configuration path and the port first, then the steps.
        std::vector<std::string> words{smbNode, config(), std::to_string(port_)};
        words.insert(words.end(), steps.begin(), steps.end());
        return runProgram(words);
    }

    // Both start and node use this path, so the helper reads the same configuration as smbd.
    std::string config() const { return scratch_ + "/smb.conf"; }

private:
    std::string scratch_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Text for a node's write step: its line ends and backslashes escaped.
std::string escaped(const std::string& bytes) {
    std::string text;
    // Turns carriage returns, line feeds and backslashes into two-character escapes; all other
    // characters pass unchanged.
    for (char c : bytes) text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return text;
}

// One request of a node: three commands that each leave a line behind.
struct NodeRequest {
    // Node number 1 to 10, which picks both the request name and the node folder.
    int node;
    std::string id;
    // Names stay within 8.3: node 10 gives NODE10.BVX.
    std::string requestName() const { return "NODE" + std::to_string(node) + ".BVX"; }
    std::string command(char which) const {
        // With id W0, command 'a' makes the server append W0a and CRLF to the node's LOG.TXT,
        // which is what expectEveryCommandRanOnce looks for.
        return "SHELL ECHO " + id + which + " >> F:\\NODE" + std::to_string(node) + "\\LOG.TXT";
    }
    std::vector<std::string> lines() const {
        return {"COMPATH F:\\NODE" + std::to_string(node) + "\r\n", command('a') + "\r\n", command('b') + "\r\n",
                command('c') + "\r\n"};
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : lines()) all += line;
        return all;
    }
};

// The ways nodes write a request file through the share.
enum class Writing { careful, inPiecesWithPauses, batchLineByLine, emptyFirstWrittenLater };
// Holds exactly four ways, which the ten-node test relies on when it picks one by an index modulo
// 4.
constexpr Writing everyWay[] = {Writing::careful, Writing::inPiecesWithPauses, Writing::batchLineByLine,
                                Writing::emptyFirstWrittenLater};

// Used only in failure messages, to say which way of writing went wrong.
const char* nameOf(Writing way) {
    switch (way) {
        case Writing::careful: return "a temporary name renamed into place";
        case Writing::inPiecesWithPauses: return "in place, in pieces with pauses of 0.5 and 3 s";
        case Writing::batchLineByLine: return "in place, a line per open as ECHO >> does";
        case Writing::emptyFirstWrittenLater: return "created empty, written 2.5 s later";
    }
    return "";
}

std::vector<std::string> writeSteps(const NodeRequest& request, Writing way) {
    const std::string file = "brevix/" + request.requestName();
    const std::string text = request.text();
    switch (way) {
        case Writing::careful: {
            // The request is written under a .TMP name, and only the rename makes NODEn.BVX
            // appear, already whole.
            const std::string temporary = "brevix/NODE" + std::to_string(request.node) + ".TMP";
            return {"create", temporary, "write", escaped(text), "close", "rename", temporary, file};
        }
        case Writing::inPiecesWithPauses: {
            // cut1 falls 8 characters into the first SHELL line and cut2 at the last redirection,
            // so both pauses leave a line half written.
            const std::size_t cut1 = text.find("SHELL EC") + 8, cut2 = text.rfind(" >> ");  // mid-line both times
            return {"create", file, "write", escaped(text.substr(0, cut1)), "sleep", "0.5",
                    "write", escaped(text.substr(cut1, cut2 - cut1)), "sleep", "3",
                    "write", escaped(text.substr(cut2)), "close"};
        }
        case Writing::batchLineByLine: {
            std::vector<std::string> steps;
            for (const std::string& line : request.lines()) {
                // Pauses go between lines only, so the first line is written at once.
                if (!steps.empty()) steps.insert(steps.end(), {"sleep", "0.5"});
                steps.insert(steps.end(), {"append", file, "write", escaped(line), "close"});
            }
            return steps;
        }
        // The request name exists with no content for 2.5 s before its text arrives.
        case Writing::emptyFirstWrittenLater:
            return {"create", file, "sleep", "2.5", "write", escaped(text), "close"};
    }
    return {};
}

// Writes the request, waits for the answer, takes it and removes it, as the node does.
std::vector<std::string> requestSteps(const NodeRequest& request, Writing way) {
    std::vector<std::string> steps = writeSteps(request, way);
    const std::string response = "nodes/node" + std::to_string(request.node) + "/response.flg";
    // The helper waits for response.flg with a limit of 120, prints it, and deletes it so the
    // node's next request cannot see an old answer.
    steps.insert(steps.end(), {"wait", response, "120", "get", response, "del", response});
    return steps;
}

// What is wrong with the answer a node got for its request; empty when nothing.
std::string checkAnswer(const NodeRequest& request, const Finished& node) {
    // Checks the printed answer: it names the right request, holds each of the three commands
    // exactly once, has no other SHELL line and no ERROR.
    if (node.status != 0) return request.id + ": the node failed: " + node.output;
    if (!has(node.output, "Commands Executed For: " + request.requestName())) return request.id + ": " + node.output;
    for (char which : {'a', 'b', 'c'})
        if (countOf(node.output, request.command(which) + "\r\n") != 1) return request.id + " lacks " + which + ": " + node.output;
    if (countOf(node.output, "SHELL ") != 3 || has(node.output, "ERROR")) return request.id + ": " + node.output;
    return {};
}

// Fixture with the server directory, ten node folders and a running smbd sharing them; tests are
// skipped when the machine lacks Samba or root.
class SharedDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = whatIsMissing(); !missing.empty()) GTEST_SKIP() << missing;
        server_.write("drives.cfg", "F: " + server_.path("nodes") + "\n");
        // REQUEST_SETTLE above its default: the batch-style node pauses 0.5 s between lines, and
        // these machines are shared and slow at times.
        server_.write("server.cfg", "REQUEST_SETTLE = 2\n");
        // Ten node folders, one for each thread of the ten-node test.
        for (int node = 1; node <= 10; ++node)
            std::filesystem::create_directories(server_.path("nodes/node" + std::to_string(node)));
        // smbd is started only after drives.cfg and the node folders exist.
        samba_ = std::make_unique<SambaServer>(server_.directory(), server_.path("nodes"));
        const std::string failed = samba_->start();
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // Each node's log holds each of its requests' lines exactly once, in order.
    void expectEveryCommandRanOnce(int node, const std::vector<std::string>& ids) const {
        // Builds the exact expected log, so a missing, repeated or reordered line fails the
        // comparison.
        std::string expected;
        for (const std::string& id : ids)
            for (char which : {'a', 'b', 'c'}) expected += id + which + "\r\n";
        EXPECT_EQ(server_.read("nodes/node" + std::to_string(node) + "/LOG.TXT"), expected) << "node " << node;
    }

    void expectNoHalfLinesAndNothingLeft() {
        // The server is stopped first, so the journal read below is complete.
        EXPECT_EQ(server_.stop(), 0);
        const std::string journal = server_.read("stdout.txt");
        EXPECT_FALSE(has(journal, "INVALID COMMAND")) << journal;
        EXPECT_FALSE(has(journal, "has no COMPATH")) << journal;
        // An empty queue directory means no request was left pending.
        EXPECT_TRUE(std::filesystem::is_empty(server_.path("CTL/QUEUE")));
    }

    ServerProcess server_;
    std::unique_ptr<SambaServer> samba_;
};

}  // namespace

// Runs testparm over the README's shares with a minimal global section and requires no complaints,
// the veto settings as testparm prints them, and posix locking left on.
TEST(SharedDirectoryConfiguration, TheReadmeSharesPassTestparm) {
    const std::string testparm = programOnPath("testparm");
    if (testparm.empty()) GTEST_SKIP() << "needs the Debian package samba-common-bin (testparm), with samba";
    ServerProcess directory;
    const std::string shares = readmeShares(directory.directory(), directory.path("nodes"));
    ASSERT_TRUE(has(shares, "[brevix]") && has(shares, "[nodes]")) << shares;
    directory.write("smb.conf", "[global]\n   server role = standalone server\n\n" + shares);
    const Finished checked = runProgram({testparm, "-s", "--suppress-prompt", directory.path("smb.conf")});
    EXPECT_EQ(checked.status, 0) << checked.output;
    for (const char* complaint : {"Unknown parameter", "Ignoring", "ERROR", "WARNING"})
        EXPECT_FALSE(has(checked.output, complaint)) << checked.output;
    for (const char* setting : {"veto files = /CTL/DISKINFO/server.cfg/drives.cfg/", "veto oplock files = /*.BVX/"})
        EXPECT_TRUE(has(checked.output, setting)) << setting << "\n" << checked.output;
    EXPECT_FALSE(has(checked.output, "posix locking = No")) << checked.output;
}

TEST_F(SharedDirectory, EveryWayANodeWritesItsRequestIsAnsweredOnceWithAllItsCommands) {
    server_.start();
    // Requests are sent only once the journal says Ready.
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }));
    std::vector<std::string> ids;
    for (const Writing way : everyWay) {
        // Ids W0 to W3 follow the order of everyWay, one request for each way.
        const NodeRequest request{1, "W" + std::to_string(ids.size())};
        ids.push_back(request.id);
        const Finished node = samba_->node(requestSteps(request, way));
        EXPECT_EQ(checkAnswer(request, node), "") << nameOf(way);
    }
    expectEveryCommandRanOnce(1, ids);
    expectNoHalfLinesAndNothingLeft();
}

TEST_F(SharedDirectory, NodesCannotReachTheServersOwnFiles) {
    server_.start();
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }));
    // For each file of the server, both reading and deleting through the share must fail.
    for (const char* file : {"brevix/CTL/SERVER.LCK", "brevix/CTL/_GSET.DBF", "brevix/server.cfg", "brevix/drives.cfg"}) {
        EXPECT_NE(samba_->node({"get", file}).status, 0) << file;
        EXPECT_NE(samba_->node({"del", file}).status, 0) << file;
    }
    EXPECT_TRUE(server_.exists("CTL/SERVER.LCK"));
    EXPECT_TRUE(server_.exists("server.cfg"));
    // The flag is absent while the server runs, so fetching it must fail with the helper's status
    // 1.
    EXPECT_EQ(samba_->node({"get", "brevix/noserver.flg"}).status, 1);  // it is up
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(SharedDirectory, TenNodesTogetherForABoundedTimeGetEveryRequestAnsweredExactlyOnce) {
    server_.start();
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }));
    // Each node keeps sending requests until 40 s have passed; a request started before then still
    // runs to its answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // One slot per node, indexed node - 1, so each thread touches only its own vectors and no lock
    // is needed.
    std::vector<std::vector<std::string>> sent(10), problems(10);
    std::vector<std::thread> nodes;
    for (int node = 1; node <= 10; ++node) {
        // node is copied into each thread; everything else, including until and samba_, is shared
        // by reference.
        nodes.emplace_back([&, node] {
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                const NodeRequest request{node, "N" + std::to_string(node) + "R" + std::to_string(i)};
                // (node + i) % 4 makes each node go through all four ways and gives neighbouring
                // nodes different ways at the same time.
                const Writing way = everyWay[(node + i) % 4];
                sent[node - 1].push_back(request.id);
                const std::string problem = checkAnswer(request, samba_->node(requestSteps(request, way)));
                if (!problem.empty()) problems[node - 1].push_back(std::string(nameOf(way)) + ": " + problem);
            }
        });
    }
    // Results are read only after every thread has finished.
    for (std::thread& node : nodes) node.join();
    std::size_t requests = 0;
    for (int node = 1; node <= 10; ++node) {
        EXPECT_TRUE(problems[node - 1].empty()) << problems[node - 1].front();
        expectEveryCommandRanOnce(node, sent[node - 1]);
        requests += sent[node - 1].size();
    }
    // At least 40 requests in all, four per node on average, so the run did overlap.
    EXPECT_GE(requests, 40u);
    expectNoHalfLinesAndNothingLeft();
}
