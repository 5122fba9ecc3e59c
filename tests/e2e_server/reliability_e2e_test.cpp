// What survives faults, kills and restarts: run against the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "../helpers/posix_lock_holder.h"
#include "server_process.h"

namespace {

// True when part occurs anywhere in text; an empty part always matches, since find of an empty
// string returns 0.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh fixture and so its own server_ and directory; SetUp only writes files,
// and every test calls start itself, sometimes after rewriting drives.cfg or adding files.
class Reliability : public ::testing::Test {
protected:
    void SetUp() override {
        // E: is the plain drive and F: holds the node folders, so COMPATH F:\NODE1 resolves to
        // nodes/node1, which must exist before a request names it.
        server_.write("drives.cfg", "E: " + server_.path("plain") + "\nF: " + server_.directory() + "/nodes\n");
        std::filesystem::create_directories(server_.path("nodes/node1"));
        std::filesystem::create_directories(server_.path("plain"));
    }

    // Polls the journal in stdout.txt for " Ready.\n" with waitFor's default limit; false if it
    // never shows. Tests that write a request right after start depend on waitForFile's wait
    // instead.
    bool ready(const ServerProcess& server) const {
        return ServerProcess::waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n"); });
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(Reliability, TheServerGoesOnWhenTheReaderOfItsOutputGoesAway) {
    int pipeEnds[2];
    // O_CLOEXEC keeps these pipe ends out of other children, so once both are closed here nothing
    // but the server holds the write end.
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    server_.sendOutputTo(pipeEnds[1]);
    server_.start();
    // Closing this copy of the write end leaves the server as the only writer; after the read end
    // closes below, its next write to standard output fails on a pipe nobody reads.
    close(pipeEnds[1]);
    char first[10];
    ASSERT_GT(read(pipeEnds[0], first, sizeof first), 0);  // as `| head -c 10`
    close(pipeEnds[0]);

    // The first answer is removed before the second request, so the response.flg read later can
    // only be B's, showing the server kept serving after its output broke.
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

    // A second process in server_'s directory, started while the first holds the lock.
    ServerProcess second(ServerProcess::SameDirectory{}, server_);
    // Its output goes to /dev/null and its errors to their own file, so the refusal text does not
    // mix with the first server's stdout.txt and stderr.txt.
    second.sendOutputTo(open("/dev/null", O_WRONLY | O_CLOEXEC));
    second.sendErrorsTo("second-stderr.txt");
    second.start();
    EXPECT_EQ(second.waitForExit(), 1);
    const std::string refusal = server_.read("second-stderr.txt");
    EXPECT_TRUE(has(refusal, "locked by process " + std::to_string(server_.pid()) + " on host ")) << refusal;
    EXPECT_TRUE(has(refusal, server_.directory())) << refusal;
    // The refused server must not write noserver.flg, which the first server writes only at its
    // own stop.
    EXPECT_FALSE(server_.exists("noserver.flg"));

    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a\r\n");  // the first still serves
    EXPECT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(server_.exists("noserver.flg"));
}

TEST_F(Reliability, ACopyThatFindsTheDiscFullLeavesTheOldDestinationIntact) {
    server_.write("plain/NEW.BIN", std::string(300000, 'n'));
    server_.write("nodes/node1/OLD.BIN", "old contents");
    // prlimit caps file size at 200000 bytes, so writing the 300000-byte NEW.BIN fails as on a
    // full disc ("File too large").
    server_.start({"/N"}, {"/usr/bin/prlimit", "--fsize=200000"});  // files cannot grow past this: a full disc
    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nCOPY E:\\NEW.BIN F:\\NODE1\\OLD.BIN\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);

    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "ERROR: File too large"))
        << server_.read("nodes/node1/response.flg");
    EXPECT_EQ(server_.read("nodes/node1/OLD.BIN"), "old contents");
    // Listing the folder shows no partial or temporary file is left next to OLD.BIN and the
    // answer.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(server_.path("nodes/node1")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OLD.BIN", "response.flg"}));
}

TEST_F(Reliability, ThreeAnswersForANodeThatCollectsSlowlyAreAllDeliveredInOrder) {
    // An uncollected answer already in place, so each new answer for node1 has to wait.
    server_.write("nodes/node1/response.flg", "not collected yet");
    server_.start();
    for (const std::string name : {"A", "B", "C"}) {
        server_.write(name + ".BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO " + name + "\r\n");
        // Waiting for the journal line and for the request file to leave the spool before writing
        // the next keeps the load order A, B, C.
        ASSERT_TRUE(server_.waitFor([&] {
            return has(server_.read("stdout.txt"), "Loading request: " + name + ".BVX") &&
                   !server_.exists(name + ".BVX");
        }));
    }
    // Three "Sending response" lines mean all three answers were handed on while the first
    // response.flg still sat there.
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
        // 23 is the length of "Commands Executed For: "; the next 5 characters are the request
        // name, e.g. "A.BVX".
        delivered.push_back(response.substr(at + 23, 5));
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"A.BVX", "B.BVX", "C.BVX"}));
    EXPECT_EQ(server_.stop(), 0);
}

namespace {

// Counts occurrences of part in text; the search resumes one past each hit, so overlapping hits
// count too.
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST_F(Reliability, AKilledServerAnswersEveryRequestItHadReadExactlyOnceAfterARestart) {
    // 50 MB makes the copy long enough that the kill can come while it runs.
    const std::string newBytes(50'000'000, 'n');
    server_.write("plain/NEW.BIN", newBytes);
    server_.write("nodes/node1/OLD.BIN", "old");
    std::filesystem::create_directories(server_.path("nodes/node2"));
    server_.start();
    ASSERT_TRUE(ready(server_));
    server_.write("BIG.BVX",
                  "COMPATH F:\\NODE1\r\nCOPY E:\\NEW.BIN F:\\NODE1\\OLD.BIN\r\nSHELL sleep 1\r\n"
                  "COPY E:\\NEW.BIN F:\\NODE1\\SECOND.BIN\r\n");
    server_.write("Q0.BVX", "COMPATH F:\\NODE2\r\nSHELL ECHO q >> F:\\NODE2\\Q0.TXT\r\n");
    // Both requests have left the spool, i.e. were read, before the kill.
    ASSERT_TRUE(server_.waitFor([&] { return !server_.exists("BIG.BVX") && !server_.exists("Q0.BVX"); }));
    server_.stop(SIGKILL);

    const std::string atKill = server_.read("nodes/node1/OLD.BIN");
    // At the kill OLD.BIN holds either the old or the whole new bytes, never a mix.
    EXPECT_TRUE(atKill == "old" || atKill == newBytes) << atKill.size();

    server_.start();
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg", 60));
    ASSERT_TRUE(server_.waitForFile("nodes/node2/response.flg", 60));
    std::filesystem::remove(server_.path("nodes/node1/response.flg"));
    std::filesystem::remove(server_.path("nodes/node2/response.flg"));
    EXPECT_EQ(server_.stop(), 0);  // answers waiting would now be delivered before

    EXPECT_FALSE(server_.exists("nodes/node1/response.flg"));  // once
    EXPECT_FALSE(server_.exists("nodes/node2/response.flg"));
    EXPECT_TRUE(server_.read("nodes/node1/OLD.BIN") == newBytes);
    EXPECT_TRUE(server_.read("nodes/node1/SECOND.BIN") == newBytes);
    const std::string q0 = server_.read("nodes/node2/Q0.TXT");
    EXPECT_TRUE(q0 == "q\r\n" || q0 == "q\r\nq\r\n") << q0;  // run once, or again when the kill came after it
    // After the restart every queued request is served and the queue folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(server_.path("CTL/QUEUE")));
}

TEST_F(Reliability, RequestsQueuedAtSigtermAreServedAfterTheRestart) {
    std::filesystem::create_directories(server_.path("nodes/node2"));
    server_.start();
    ASSERT_TRUE(ready(server_));
    // STARTED.TXT is written first so the test knows the request is running when it sends SIGTERM,
    // during the sleep.
    server_.write("A.BVX",
                  "COMPATH F:\\NODE1\r\nSHELL ECHO x > F:\\NODE1\\STARTED.TXT\r\n+SHELL sleep 2\r\n"
                  "+SHELL ECHO a >> F:\\NODE1\\A.TXT\r\n");
    server_.write("B.BVX", "COMPATH F:\\NODE2\r\nSHELL ECHO b > F:\\NODE2\\B.TXT\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/STARTED.TXT"));
    EXPECT_EQ(server_.stop(SIGTERM), 0);
    EXPECT_TRUE(server_.exists("noserver.flg"));
    // A request cut off by the stop gets no answer until after the restart.
    EXPECT_FALSE(server_.exists("nodes/node1/response.flg"));

    server_.start();
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    ASSERT_TRUE(server_.waitForFile("nodes/node2/response.flg"));
    EXPECT_EQ(server_.read("nodes/node1/A.TXT"), "a\r\n");  // once: the sleep the stop ended runs again, then this
    EXPECT_EQ(server_.read("nodes/node2/B.TXT"), "b\r\n");
    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "SHELL sleep 2\r\nSHELL ECHO a"))
        << server_.read("nodes/node1/response.flg");
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(Reliability, ARequestWrittenInTwoHalvesIsRunOnceAndWhole) {
    server_.start();
    ASSERT_TRUE(ready(server_));
    {
        // Written in place, in two halves 1200 ms apart, so the server sees a file whose end has
        // not yet arrived.
        std::ofstream request(server_.path("HALF.BVX"), std::ios::binary);  // a node writing in place
        request << "COMPATH F:\\NODE1\r\nSHELL ECHO par" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        request << "t >> F:\\NODE1\\PART.TXT\r\n";
    }
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_EQ(server_.read("nodes/node1/PART.TXT"), "part\r\n");
    // One load of HALF.BVX: the server ran it only once the whole text was there.
    EXPECT_EQ(countOf(server_.read("stdout.txt"), "Loading request: HALF.BVX"), 1);
}

TEST_F(Reliability, SigtermEndsAHungDiscChangerAndTheServerStopsInOrder) {
    server_.write("discs/disc3/GAMES/DOOM.ZIP", "d");
    std::filesystem::create_directories(server_.path("changer"));
    server_.write("drives.cfg", "D: " + server_.path("changer") + "\nF: " + server_.path("nodes") + "\n");
    // A changer that hangs and does not listen to SIGTERM: only the kill after the grace period ends it.
    server_.write("xdisc", "#!/bin/sh\ntrap '' TERM\necho $$ > '" + server_.path("changer.pid") +
                               "'\nsleep 100000\n");
    chmod(server_.path("xdisc").c_str(), 0755);
    // Both index runs must succeed, giving the server a record of disc 3 and drive D, before the
    // changer folder is emptied.
    for (const std::string arguments : {"disc discs/disc3 'DISKINFO\\DISC0003.DBF'", "drive D 3 DISC0003.DBF"})
        ASSERT_TRUE(server_.index(arguments)) << arguments;
    // With the changer folder emptied, disc 3 is not loaded, so the COPY @3 has to call xdisc.
    std::filesystem::remove_all(server_.path("changer"));
    std::filesystem::create_directories(server_.path("changer"));  // the disc is not loaded

    server_.start();
    server_.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nCOPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    // changer.pid appears once xdisc runs, so SIGTERM arrives while the changer hangs.
    ASSERT_TRUE(server_.waitForFile("changer.pid"));
    EXPECT_EQ(server_.stop(SIGTERM), 0);  // within the wait for the server's end, not 100000 s
    EXPECT_TRUE(server_.exists("noserver.flg"));
    EXPECT_FALSE(server_.exists("nodes/node1/response.flg"));  // the copy runs again at the next start
    // The cut-off copy stays queued for the next start.
    EXPECT_FALSE(std::filesystem::is_empty(server_.path("CTL/QUEUE")));
    const pid_t changer = static_cast<pid_t>(std::stol(server_.read("changer.pid")));
    // kill with signal 0 fails once the changer process is gone; it must end within 5 s of the
    // server's stop.
    EXPECT_TRUE(ServerProcess::waitFor([&] { return kill(changer, 0) != 0; }, 5));
}

TEST_F(Reliability, AServerOnAnotherMachineHoldingTheLockThroughTheShareKeepsThisOneOut) {
    // Samba and NFS carry a lock taken on another machine as a POSIX lock here.
    server_.write("CTL/SERVER.LCK", "pid=4242\nhost=bbs2\nstarted=2026-12-13 10:00:00\n");
    // Holds a POSIX lock on the lock file from this test process, as a share would for a server
    // elsewhere; the server then reads pid, host and start time from the file for its refusal.
    const PosixLockHolder smbd(server_.path("CTL/SERVER.LCK"));
    ASSERT_TRUE(smbd.locked());
    server_.sendOutputTo(open("/dev/null", O_WRONLY | O_CLOEXEC));
    server_.start();
    EXPECT_EQ(server_.waitForExit(), 1);
    const std::string refusal = server_.read("stderr.txt");
    EXPECT_TRUE(has(refusal, "Another Brevix/2 server is serving " + server_.directory() +
                                 " (CTL\\SERVER.LCK locked by process 4242 on host bbs2, started 2026-12-13 10:00:00)"))
        << refusal;
    // Refused before making its queue or writing noserver.flg.
    EXPECT_FALSE(server_.exists("CTL/QUEUE"));
    EXPECT_FALSE(server_.exists("noserver.flg"));
}

TEST_F(Reliability, ADeletedLockFileIsNoticedAndLockedAgain) {
    server_.start();
    ASSERT_TRUE(ready(server_));
    // With the file gone, the server has to notice, write a new one with its own pid and lock it.
    std::filesystem::remove(server_.path("CTL/SERVER.LCK"));  // a node deleted it through the share
    ASSERT_TRUE(ServerProcess::waitFor(
        [&] { return has(server_.read("stdout.txt"), "CTL\\SERVER.LCK was removed or replaced: made and locked again"); }));
    EXPECT_TRUE(has(server_.read("CTL/SERVER.LCK"), "pid=" + std::to_string(server_.pid()) + "\n"));

    // A second server is kept out again, so the new file is locked, not merely written.
    ServerProcess second(ServerProcess::SameDirectory{}, server_);
    second.sendOutputTo(open("/dev/null", O_WRONLY | O_CLOEXEC));
    second.sendErrorsTo("second-stderr.txt");
    second.start();
    EXPECT_EQ(second.waitForExit(), 1);  // kept out again
    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a\r\n");
    EXPECT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(Reliability, AServerThatFindsItsLockFileTakenByAnotherStopsAndLeavesTheDirectoryToIt) {
    server_.start();
    ASSERT_TRUE(ready(server_));
    server_.write("NEW.LCK", "pid=4242\nhost=bbs2\n");
    const PosixLockHolder other(server_.path("NEW.LCK"));
    ASSERT_TRUE(other.locked());
    // The rename swaps in a file already locked by another holder; the running server must see
    // this and exit with 1 without writing noserver.flg.
    std::filesystem::rename(server_.path("NEW.LCK"), server_.path("CTL/SERVER.LCK"));
    EXPECT_EQ(server_.waitForExit(), 1);
    const std::string journal = server_.read("stdout.txt");
    EXPECT_TRUE(has(journal, "CTL\\SERVER.LCK was replaced and is locked by process 4242 on host bbs2: another server "
                             "serves this directory now; this one stops."))
        << journal;
    EXPECT_FALSE(server_.exists("noserver.flg"));  // the other server is up
}
