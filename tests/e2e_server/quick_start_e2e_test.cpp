// The README's quick start, run as written in a scratch directory: /srv
// becomes the scratch directory's srv/, the installed contrib/ the source's,
// and the programs are the ones just built. Its server then serves a copy
// from a changer disc.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The lines of the first indented block after the paragraph that begins with `heading`.
std::vector<std::string> readmeBlockAfter(const std::string& heading) {
    std::ifstream readme(BVX_SOURCE_DIR "/README.md");
    std::vector<std::string> block;
    bool found = false;
    for (std::string line; std::getline(readme, line);) {
        if (!found) {
            found = line.starts_with(heading);
            continue;
        }
        if (line.starts_with("    ")) block.push_back(line.substr(4));
        else if (!block.empty()) break;
    }
    return block;
}

// A process that is neither gone nor a zombie waiting for its parent.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

}  // namespace

TEST(QuickStart, TheReadmesCommandsSetUpAServerThatServesAChangerDisc) {
    std::vector<std::string> lines = readmeBlockAfter("A server of your own");
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines.back(), "brevix2 --check && brevix2 /N") << "the quick start ends by checking and serving";
    lines.back() = "brevix2 --check";  // the server is started below, where the test can stop it

    ServerProcess scratch;  // its directory stands for /
    const std::string srv = scratch.path("srv/");
    scratch.write("srv/discs/disc1/README.TXT", "disc one\r\n");
    scratch.write("srv/discs/disc2/GAMES/DOOM.ZIP", "doom");
    std::string script = "set -e\nexport PATH='" BVX_BINARY_DIR ":'\"$PATH\"\nexport BREVIX_DISCS='" + srv + "discs'\n";
    for (const std::string& line : lines)
        script += replaceAll(replaceAll(line, "/usr/local/share/brevix2/contrib/", BVX_SOURCE_DIR "/contrib/"), "/srv/", srv) + "\n";
    scratch.write("quickstart.sh", script);
    const ProgramResult setUp = runIn(scratch.directory(), "sh quickstart.sh");
    ASSERT_EQ(setUp.status, 0) << script << setUp.output;
    EXPECT_TRUE(has(setUp.output, "0 errors")) << setUp.output;

    // brevix2 /N, as the last line has it, in the server directory it made.
    std::filesystem::create_directories(srv + "bbs/nodes/node1");
    const std::string server = srv + "brevix";
    const ProgramResult started = runIn(server, "PATH='" BVX_BINARY_DIR ":'\"$PATH\" BREVIX_DISCS='" + srv +
                                                    "discs' brevix2 /N >journal.txt 2>&1 </dev/null & echo $!");
    // Not a child of this process: it is stopped here, or killed if the test fails first.
    struct StopAtEnd {
        pid_t pid;
        ~StopAtEnd() {
            if (pid > 0) kill(pid, SIGKILL);
        }
    } running{std::stoi(started.output)};
    const pid_t pid = running.pid;
    scratch.write("srv/brevix/NODE1.BVX", "COMPATH F:\\NODE1\r\nCOPY @2 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    EXPECT_TRUE(ServerProcess::waitFor([&] { return scratch.exists("srv/bbs/nodes/node1/response.flg"); }))
        << scratch.read("srv/brevix/journal.txt");
    kill(pid, SIGTERM);
    EXPECT_TRUE(ServerProcess::waitFor([&] { return !alive(pid); })) << "stopped";
    running.pid = -1;
    EXPECT_TRUE(scratch.exists("srv/brevix/noserver.flg"));
    const std::string response = scratch.read("srv/bbs/nodes/node1/response.flg");
    EXPECT_FALSE(has(response, "ERROR")) << response;
    EXPECT_EQ(scratch.read("srv/bbs/nodes/node1/DOOM.ZIP"), "doom");
}
