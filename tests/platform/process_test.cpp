#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_directory.h"

using namespace platform;

namespace {

// True once the process is gone (or only a zombie waiting for its parent).
bool processGone(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        if (!(stat >> pidText >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t pidIn(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

}  // namespace

TEST(Programs, ATimeLimitEndsTheWholeGroupEvenWhenItIgnoresTheSignal) {
    TempDirectory dir;
    const struct {
        const char* script;
        int exitStatus;  // the signal that ended the program, + 128
    } cases[] = {
        {"sleep 100 & echo $! > '%s'; sleep 100", 128 + SIGTERM},
        {"trap '' TERM; sleep 100 & echo $! > '%s'; sleep 100", 128 + SIGKILL},  // killed after the grace period
    };
    for (const auto& c : cases) {
        const std::string pidFile = dir / "background.pid";
        char script[256];
        std::snprintf(script, sizeof script, c.script, pidFile.c_str());
        // A short limit, long enough for the script to start its background
        // program on a loaded machine, and a grace period of a fraction of a
        // second, so that both ends (the signal, then the kill) come quickly.
        ProgramTimeLimit limit(1, 0.3);
        const Result<ProgramRun> run = runAndWait("/bin/sh", {"sh", "-c", script});
        ASSERT_TRUE(run.ok()) << run.status().toString();
        EXPECT_EQ(run->end, ProgramRun::End::timedOut) << c.script;
        EXPECT_EQ(run->exitStatus, c.exitStatus) << c.script;
        EXPECT_TRUE(limit.expired());
        const pid_t background = pidIn(pidFile);
        ASSERT_NE(background, 0) << "the script started its background program within the limit";
        EXPECT_TRUE(processGone(background)) << c.script;  // what it started went with it
        std::filesystem::remove(pidFile);
    }
}

TEST(Programs, WithoutALimitOrWithinItAProgramRunsToItsEnd) {
    const Result<ProgramRun> unlimited = runAndWait("/bin/sh", {"sh", "-c", "exit 3"});
    ASSERT_TRUE(unlimited.ok());
    EXPECT_EQ(unlimited->exitStatus, 3);
    EXPECT_EQ(unlimited->end, ProgramRun::End::finished);

    ProgramTimeLimit limit(60);
    const Result<ProgramRun> within = runAndWait("/bin/sh", {"sh", "-c", "exit 4"});
    ASSERT_TRUE(within.ok());
    EXPECT_EQ(within->exitStatus, 4);
    EXPECT_EQ(within->end, ProgramRun::End::finished);
    EXPECT_FALSE(limit.expired());
}

TEST(Programs, AProgramStartsWithDefaultSignalsInAGroupOfItsOwn) {
    const sighandler_t previous = std::signal(SIGPIPE, SIG_IGN);  // as the server has it
    // `yes | head` ends only when yes is killed by SIGPIPE; the shell reports the group it is in.
    const Result<ProgramRun> run = runAndWait(
        "/bin/sh", {"sh", "-c", "yes | head -c 1 >/dev/null; read -r pid name state parent group rest < /proc/$$/stat; test $group = $$"});
    std::signal(SIGPIPE, previous);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exitStatus, 0);
}
