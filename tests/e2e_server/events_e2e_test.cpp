#include <gtest/gtest.h>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// A repeating event every minute: its task comes back as a request file, and
// the number event.flg gave the node cancels the series after it has fired.
TEST(EventsEndToEnd, ARepeatingTaskComesBackUntilKilledByItsNumber) {
    ServerProcess server;
    std::filesystem::create_directories(server.path("nodes/node1"));
    server.write("drives.cfg", "F: " + server.path("nodes") + "\n");
    server.start();
    server.write("NODE1.BVX",
                 "COMPATH F:\\NODE1\r\nSHELL ECHO first > F:\\NODE1\\FIRST.TXT\r\nEVENT NOW 0:01\r\n"
                 "SHELL ECHO tick >> F:\\NODE1\\TICKS.TXT\r\n");
    ASSERT_TRUE(server.waitForFile("nodes/node1/event.flg"));
    EXPECT_EQ(server.read("nodes/node1/event.flg"), "1");
    ASSERT_TRUE(server.waitForFile("nodes/node1/response.flg"));
    EXPECT_TRUE(server.exists("nodes/node1/FIRST.TXT"));

    // Fired once at once: the task ran as a request of the same name.
    ASSERT_TRUE(server.waitFor([&] { return lineCount(server.read("nodes/node1/TICKS.TXT")) == 1; }));
    server.write("KILL2.BVX", "KILLEVENT 2\r\n");
    ASSERT_TRUE(server.waitFor([&] { return has(server.read("stdout.txt"), "KILLEVENT 2: no such event"); }));
    server.write("KILL1.BVX", "KILLEVENT 1\r\n");
    ASSERT_TRUE(server.waitFor([&] { return has(server.read("stdout.txt"), "Removing event: NODE1.BVX at "); }));
    EXPECT_EQ(server.stop(), 0);
    const std::string log = server.read("BVX.LOG");
    EXPECT_TRUE(has(log, "Loading event: NODE1.BVX at "));
    EXPECT_TRUE(has(log, " interval 0 day 0 hr 1 min"));
}
