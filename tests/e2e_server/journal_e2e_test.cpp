// The journal of a server without a terminal, as a service manager keeps it:
// a start line, every activity line whole with its time stamp, program
// output apart from it, a stop line.
#include <gtest/gtest.h>

#include <string>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Journal, WholeLinesBetweenAStartAndAStopLine) {
    ServerProcess server;
    server.write("drives.cfg", "E: " + server.path("") + "\n");
    server.start();
    // The line of this request is far wider than the activity window.
    const std::string command = "SHELL echo program-output-" + std::string(90, 'x');
    server.write("WIDE.BVX", command + "\r\n");
    ASSERT_TRUE(server.waitFor([&] { return has(server.read("stderr.txt"), "program-output-"); }));
    EXPECT_EQ(server.stop(SIGTERM), 0);

    const std::string journal = server.read("stdout.txt");
    const std::size_t start = journal.find(" Brevix/2 v1.1 started in ");
    ASSERT_NE(start, std::string::npos) << journal;
    EXPECT_TRUE(has(journal.substr(start, journal.find('\n', start) - start), "; drives: E: "));
    EXPECT_TRUE(has(journal, " drive table rows, ")) << journal;
    EXPECT_TRUE(has(journal, " WIDE.BVX: " + command + "\n")) << "one line, not cut: " << journal;
    EXPECT_FALSE(has(journal, "\nprogram-output-")) << "the program's output is not in the journal";
    EXPECT_TRUE(has(journal, " Brevix/2 stopped (stop signal); 0 requests left in the spool\n")) << journal;
    // Every journal line starts with its time stamp.
    for (std::size_t at = 0; at < journal.size(); at = journal.find('\n', at) + 1) {
        EXPECT_EQ(journal[at + 2], '/') << journal.substr(at, 40);
        EXPECT_EQ(journal[at + 19], ' ') << journal.substr(at, 40);
    }
}

}  // namespace
