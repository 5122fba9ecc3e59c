/*
 * Tests the engine that reads a DOS COPY line, plans it against the drive map and runs the plan.
 * parseCopyArguments splits text into sources, destination and switches. planCopy resolves each
 * name to a host path with links followed, expands wildcards, and marks joining or NUL copies.
 * runCopyPlan then writes the targets and fills CopyTotals. The fixture lays out drives C:, D: and
 * F: in a temporary tree, and the tests cover refusals, cleanup after a failed write, FIFOs, and
 * links swapped in after planning.
 */
#include "platform/copy_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/dospath.h"
#include "temp_directory.h"

using namespace platform;

namespace {

// Server directory C:\BVX, a disc on D:, the node directory F:\NODE1, and a
// folder outside every drive.
class CopyEngine : public ::testing::Test {
protected:
    // The drive map, one "X: host path" per line, is written into the server directory before
    // initDosFileSystem is pointed at it. outside/secret lies under no drive.
    void SetUp() override {
        tree.write("d/GAMES/DOOM.ZIP", "doom data");
        tree.write("d/GAMES/quake.zip", "quake");
        tree.makeDirectory("f/node1");
        tree.write("outside/secret", "host file");
        tree.write("c/bvx/drives.cfg", "C: " + (tree / "c") + "\nD: " + (tree / "d") + "\nF: " + (tree / "f") + "\n");
        initDosFileSystem(tree / "c/bvx");
    }
    // Host path of a name in the node directory F:\NODE1, used to make or inspect files there
    // directly.
    std::string node(const std::string& name) const { return tree / ("f/node1/" + name); }
    // Expectations use the resolved host path because planned host paths have their links
    // followed.
    std::string real(const std::string& relative) const { return resolvedHostPath(tree / relative); }

    // Parses and plans in one step and records a failure at either stage. On failure it returns an
    // empty plan, so the caller's size checks fail instead of reading an unset Result.
    static CopyPlan plan(const std::string& line) {
        const Result<CopyArguments> arguments = parseCopyArguments(line);
        EXPECT_TRUE(arguments.ok()) << line;
        const Result<CopyPlan> planned = planCopy(arguments.ok() ? *arguments : CopyArguments{});
        EXPECT_TRUE(planned.ok()) << line << ": " << planned.status().toString();
        return planned.ok() ? *planned : CopyPlan{};
    }

    // Runs the plan on another thread; a run still waiting after a generous
    // deadline (on a FIFO) is freed by opening the FIFO's other end and fails the test.
    static Status runWithoutWaiting(const CopyPlan& copy, const std::string& fifo) {
        // done and copy are captured by reference; get() is reached before this frame ends, even
        // on timeout.
        CopyTotals done;
        auto run = std::async(std::launch::async, [&] { return runCopyPlan(copy, done); });
        if (run.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            ADD_FAILURE() << "the copy waits on " << fifo;
            // Opening the FIFO read-write without blocking gives a copy stuck in open() its other
            // end, so the thread can finish and the test does not hang.
            const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            run.wait();
            ::close(other);
        }
        return run.get();
    }

    TempDirectory tree;
};

TEST_F(CopyEngine, ReadsACopyAsTheInterpreterDoes) {
    struct Case {
        const char* text;
        std::vector<std::string> sources;
        const char* destination;
        std::vector<std::string> switches;
    };
    // Quotes may wrap a name or sit inside one, and '+' joins sources with or without spaces.
    // Switches may come first or last and are kept apart. A name after the destination is ignored.
    const Case cases[] = {
        {"E:\\UTIL\\ARJ.EXE \"C:\\CTL\\_GSET.DBF\"", {"E:\\UTIL\\ARJ.EXE"}, "C:\\CTL\\_GSET.DBF", {}},
        {"A+B C", {"A", "B"}, "C", {}},
        {"A + B   C", {"A", "B"}, "C", {}},
        {"A +B C", {"A", "B"}, "C", {}},
        {"/B A+ B C /V", {"A", "B"}, "C", {"/B", "/V"}},
        {"\"MY FILE.TXT\" F:\\N\\", {"MY FILE.TXT"}, "F:\\N\\", {}},
        {"E:\\A\" \"B.TXT F:\\N", {"E:\\A B.TXT"}, "F:\\N", {}},
        {"*.TXT ALL.TXT EXTRA", {"*.TXT"}, "ALL.TXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<CopyArguments> read = parseCopyArguments(c.text);
        ASSERT_TRUE(read.ok()) << read.status().toString();
        EXPECT_EQ(read->sources, c.sources);
        EXPECT_EQ(read->destination, c.destination);
        EXPECT_EQ(read->switches, c.switches);
        // copyLineOf rebuilds a line that starts with "COPY ". Parsing the rest again must name
        // the same sources, so quoting survives the round trip.
        const Result<CopyArguments> again = parseCopyArguments(copyLineOf(*read).substr(5));  // after "COPY "
        ASSERT_TRUE(again.ok()) << copyLineOf(*read);
        EXPECT_EQ(again->sources, c.sources) << "the line for another interpreter names the same files";
    }
    // Redirection or pipe characters (even quoted), a lone source, empty text, a join with no
    // destination, and switches alone are all refused with the same "Invalid filename." reason.
    for (const char* text : {"A B > C", "A B >> C", "A < B C", "A <", "A B|C", "A \"B|C\"", "\"A>B\" C", "A", "",
                             "A+B", "/B"}) {
        const Result<CopyArguments> read = parseCopyArguments(text);
        EXPECT_FALSE(read.ok()) << text;
        EXPECT_EQ(read.status().reason(), "Invalid filename.") << text;
    }
}

TEST_F(CopyEngine, PlansEveryFileTheCopyTouchesWithLinksFollowed) {
    std::filesystem::create_directory_symlink(tree / "d/GAMES", node("LINK"));
    tree.makeDirectory("f/node1/OUT");

    // The source name keeps the path as typed, while its host path goes through the link into D:.
    // A trailing backslash makes the destination a directory that takes the source's name.
    CopyPlan copy = plan("F:\\NODE1\\LINK\\DOOM.ZIP F:\\NODE1\\OUT\\");
    ASSERT_EQ(copy.sources.size(), 1u);
    EXPECT_EQ(copy.sources[0].name, "F:\\NODE1\\LINK\\DOOM.ZIP");
    EXPECT_EQ(copy.sources[0].hostPath, real("d/GAMES/DOOM.ZIP"));
    EXPECT_EQ(copy.sources[0].size, 9u);
    ASSERT_EQ(copy.targets.size(), 1u);
    EXPECT_EQ(copy.targets[0].name, "F:\\NODE1\\OUT\\DOOM.ZIP");
    EXPECT_EQ(copy.targets[0].hostPath, real("f/node1/OUT") + "/DOOM.ZIP");

    // Each match's base name fills the '*' of the target, so quake.zip becomes quake.BAK. Names
    // keep the case found on disk, and the target is written through the link into D:.
    copy = plan("d:\\games\\*.zip F:\\NODE1\\LINK\\*.BAK");  // written through the link, onto D:
    ASSERT_EQ(copy.targets.size(), 2u);
    EXPECT_FALSE(copy.joining);
    EXPECT_EQ(copy.sources[1].name, "d:\\games\\quake.zip");
    EXPECT_EQ(copy.targets[1].name, "F:\\NODE1\\LINK\\quake.BAK");
    EXPECT_EQ(copy.targets[1].hostPath, real("d/GAMES") + "/quake.BAK");

    copy = plan("D:\\GAMES\\DOOM.ZIP+F:\\NODE1\\LINK\\quake.zip F:\\NODE1\\BOTH.BIN");
    EXPECT_TRUE(copy.joining);
    EXPECT_EQ(copy.sources.size(), 2u);
    ASSERT_EQ(copy.targets.size(), 1u);
    EXPECT_EQ(copy.targets[0].hostPath, real("f/node1") + "/BOTH.BIN");

    // A link to a file outside every drive is still followed. A copy into NUL sets intoNullDevice
    // and targets /dev/null.
    std::filesystem::create_symlink(tree / "outside/secret", node("SECRET"));
    copy = plan("F:\\NODE1\\SECRET NUL");
    EXPECT_EQ(copy.sources[0].hostPath, real("outside/secret"));
    EXPECT_TRUE(copy.intoNullDevice);
    EXPECT_EQ(copy.targets[0].hostPath, "/dev/null");

    const Result<CopyPlan> none = planCopy({{"D:\\GAMES\\NONE.ZIP"}, "F:\\NODE1", {}});
    EXPECT_EQ(none.status().code(), StatusCode::notFound);
    EXPECT_EQ(none.status().reason(), "File not found");
}

TEST_F(CopyEngine, CopiesAsPlannedAndSaysWhyNot) {
    CopyTotals done;
    EXPECT_TRUE(runCopyPlan(plan("D:\\GAMES\\DOOM.ZIP F:\\NODE1\\"), done).ok());
    EXPECT_EQ(done.files, 1);
    EXPECT_EQ(done.bytes, 9u);
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");
    // Several wildcard matches copied to one plain file name are concatenated in the order DOOM
    // then quake.
    EXPECT_TRUE(runCopyPlan(plan("D:\\GAMES\\*.ZIP F:\\NODE1\\ALL.BIN"), done).ok());
    EXPECT_EQ(done.files, 2);
    EXPECT_EQ(fileContents(node("ALL.BIN")), "doom dataquake");

    // The cases are a missing target directory, a copy onto itself (the names differ only in case
    // and by the implied file name), and a join whose later source is its own destination. Each is
    // refused with no file counted.
    const struct {
        const char* line;
        const char* reason;
    } failures[] = {
        {"D:\\GAMES\\DOOM.ZIP F:\\NOSUCH\\DIR\\DOOM.ZIP", "No such file or directory"},
        {"F:\\NODE1\\DOOM.ZIP F:\\node1", "File cannot be copied onto itself"},
        {"D:\\GAMES\\quake.zip+F:\\NODE1\\DOOM.ZIP F:\\NODE1\\DOOM.ZIP", "Content of destination lost before copy"},
    };
    for (const auto& f : failures) {
        done = {};
        const Status copied = runCopyPlan(plan(f.line), done);
        EXPECT_EQ(copied.reason(), f.reason) << f.line;
        EXPECT_EQ(done.files, 0) << f.line;
    }
    // The refused copy onto itself left the file intact.
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data") << "not destroyed by the copy onto itself";
}

// A write past the lowered 64 KiB size limit fails once the 256 KiB source is copied.
TEST_F(CopyEngine, AFailedCopyRemovesThePartlyWrittenFile) {
    tree.write("d/GAMES/BIG.BIN", std::string(256 * 1024, 'x'));
    const CopyPlan copy = plan("D:\\GAMES\\BIG.BIN F:\\NODE1\\BIG.BIN");
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ keeps the process alive, so the engine sees the write error. The limit and
    // the handler are restored before any check.
    const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    CopyTotals done;
    const Status copied = runCopyPlan(copy, done);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(copied.reason(), "File too large");
    EXPECT_FALSE(pathExists(node("BIG.BIN")));
    // The partly written target is gone, and no other file is left in the node directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree / "f/node1"), {}), 0);
}

TEST_F(CopyEngine, OnlyRegularFilesAreCopiedAndAFifoNeverHoldsTheCopy) {
    const std::string fifo = node("PIPE");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A single copy and a join onto an existing FIFO must both be refused as accessDenied, without
    // blocking in open.
    for (const char* line : {"D:\\GAMES\\DOOM.ZIP F:\\NODE1\\PIPE", "D:\\GAMES\\DOOM.ZIP+D:\\GAMES\\quake.zip F:\\NODE1\\PIPE"}) {
        const Status copied = runWithoutWaiting(plan(line), fifo);
        EXPECT_EQ(copied.code(), StatusCode::accessDenied) << line;
        EXPECT_EQ(copied.reason(), "Access denied: F:\\NODE1\\PIPE is not a regular file") << line;
    }
    EXPECT_EQ(planCopy({{"F:\\NODE1\\PIPE"}, "F:\\NODE1\\OUT", {}}).status().code(), StatusCode::notFound)
        << "a FIFO is never found as a source";

    // A source that became a FIFO after it was found is opened without waiting and refused.
    tree.write("f/node1/WAS.TXT", "file");
    // The plan is made while WAS.TXT is a regular file, then the file is swapped for a FIFO, so
    // only the check at run time can catch it.
    CopyPlan copy = plan("F:\\NODE1\\WAS.TXT F:\\NODE1\\OUT.TXT");
    std::filesystem::remove(node("WAS.TXT"));
    ASSERT_EQ(::mkfifo(node("WAS.TXT").c_str(), 0666), 0);
    EXPECT_EQ(runWithoutWaiting(copy, node("WAS.TXT")).reason(), "Access denied: F:\\NODE1\\WAS.TXT is not a regular file");
    EXPECT_FALSE(pathExists(node("OUT.TXT")));
    // The refused copies leave the FIFO destination in place.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(CopyEngine, ALinkPutOnTheWayAfterPlanningIsNeverFollowed) {
    tree.makeDirectory("f/node1/SUB");
    const CopyPlan write = plan("D:\\GAMES\\DOOM.ZIP F:\\NODE1\\SUB\\X.ZIP");
    const CopyPlan read = plan("D:\\GAMES\\DOOM.ZIP F:\\NODE1\\Y.ZIP");
    // SUB, the target's directory, becomes a link to outside. GAMES, the source's directory, is
    // moved aside and replaced by a link to a folder that holds a different DOOM.ZIP.
    std::filesystem::remove(node("SUB"));
    std::filesystem::create_directory_symlink(tree / "outside", node("SUB"));
    std::filesystem::rename(tree / "d/GAMES", tree / "d/GAMES.OLD");
    std::filesystem::create_directory_symlink(tree / "outside", tree / "d/GAMES");
    tree.write("outside/DOOM.ZIP", "outside");

    // Both runs must fail. Neither writes X.ZIP outside nor copies the outside DOOM.ZIP into
    // Y.ZIP.
    CopyTotals done;
    EXPECT_FALSE(runCopyPlan(write, done).ok());
    EXPECT_FALSE(pathExists(tree / "outside/X.ZIP"));
    EXPECT_FALSE(runCopyPlan(read, done).ok());
    EXPECT_FALSE(pathExists(node("Y.ZIP")));
    EXPECT_EQ(done.files, 0);
}

}  // namespace
