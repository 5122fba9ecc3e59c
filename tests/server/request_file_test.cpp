/*
 * Tests how .BVX request files are read and queued. loadRequest and readRequestFile turn a file's
 * lines into keys (BPS, COMPATH) and commands. scanForRequests picks such files out of the server
 * directory, moves them into the CTL/QUEUE spool under a number-prefixed name and queues them.
 * requeueSpooledRequests rebuilds the queue from that spool after a restart. Each test runs in the
 * ServerDirectoryTest directory and checks command results, status panel counts, activity window
 * lines and which files remain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "server/request.h"
#include "server/request_row.h"
#include "server/request_reader.h"
#include "request_helpers.h"
#include "server/resumption.h"
#include "server_fixture.h"
#include "statuspanel/status_panel.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

class RequestFileTest : public ServerDirectoryTest {
protected:
    // Lists the file names in the spool directory, sorted so that comparisons do not depend on the
    // order in which the directory is read.
    std::vector<std::string> spoolNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("CTL/QUEUE")))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The file mixes CRLF lines, a '+' line that chains onto the command before it, keys, an empty
// line, malformed commands and an unknown line, so one load exercises each kind of line.
TEST_F(RequestFileTest, ReadsKeysCommandsAndChainsThenDeletesTheFile) {
    writeFile("NODE1.BVX",
              "COMPATH F:\\NODE1\r\nBPS 14400\r\nSHELL echo a\r\n  +  spawn  prog arg  \r\n"
              "COPY\r\nSHELL   \r\n\r\nFOO BAR\r\nCOPY\tE:\\A.ZIP\r\n");
    Request request("NODE1.BVX");
    // loadRequest returns false when the file was read; the unreadable-file test below gets true.
    ASSERT_FALSE(loadRequest(request, "NODE1.BVX"));

    // COMPATH gains a trailing backslash.
    EXPECT_EQ(request.comPath, "F:\\NODE1\\");
    EXPECT_EQ(request.bps, 14400);
    // The '+' line becomes a second command, with its keyword in capitals and its runs of spaces
    // squeezed to one. The bare COPY, the blank SHELL, the tab-separated COPY and the empty line
    // give no command.
    EXPECT_EQ(results(request), (std::vector<std::string>{"SHELL echo a", "SPAWN prog arg"}));
    EXPECT_FALSE(request.commands.front()->chained);
    EXPECT_TRUE(request.commands.back()->chained);
    // The first command to run is the first one read, and the row counts both commands as
    // remaining.
    EXPECT_EQ(request.nextCommand(), request.commands.front().get());
    EXPECT_EQ(request.row->remaining(), 2);
    EXPECT_EQ(statusPanel().tasks(), 2);
    // Only one error is counted, and the activity line for it names FOO BAR.
    EXPECT_EQ(statusPanel().errors(), 1);
    EXPECT_TRUE(contains(activityLines(), "NODE1.BVX - INVALID COMMAND: FOO BAR"));
}

// Repeated keys keep the value from their last line. 'BPS fast' leaves 0 and '28800/ARQ' gives
// 28800. A COMPATH that already ends in a backslash gets no second one, the later G:\B wins over
// F:\A, 'BPS -5' after 'BPS 9600' gives -5, and no COMPATH leaves the path empty.
TEST_F(RequestFileTest, LineSpeedAndAnswerDirectoryTakeTheLastLine) {
    struct Case {
        const char* lines;
        std::int32_t bps;
        const char* comPath;
    } cases[] = {
        {"BPS fast\nCOMPATH F:\\NODE1\\\n", 0, "F:\\NODE1\\"},
        {"BPS 28800/ARQ\nCOMPATH F:\\A\nCOMPATH G:\\B\n", 28800, "G:\\B\\"},
        {"BPS 9600\nBPS -5\n", -5, ""},
    };
    for (const Case& c : cases) {
        writeFile("N.BVX", c.lines);
        Request request("N.BVX");
        // The test gives the request its row itself, because readRequestFile is called directly
        // here instead of through loadRequest.
        request.row = std::make_unique<RequestRow>(request);
        readRequestFile(request, "N.BVX");
        EXPECT_EQ(request.bps, c.bps) << c.lines;
        EXPECT_EQ(request.comPath, c.comPath) << c.lines;
    }
}

// Of A.TXT and B.TXT only B.TXT exists, so reading goes on past CHECKFILES and logs which file was
// found.
TEST_F(RequestFileTest, CheckFilesGoesOnOnlyWhenANameMatches) {
    writeFile("B.TXT", "x");
    writeFile("NODE1.BVX", "SHELL one\nCHECKFILES A.TXT;B.TXT\nSHELL two\n");
    Request found("NODE1.BVX");
    loadRequest(found, "NODE1.BVX");
    EXPECT_EQ(results(found), (std::vector<std::string>{"SHELL one", "SHELL two"}));
    EXPECT_TRUE(contains(activityLines(), "NODE1.BVX: B.TXT  was found.  Loading tasks."));

    // None of the listed files exists, empty entries between semicolons included, so reading stops
    // at CHECKFILES: 'SHELL two' is dropped and FOO BAR after it adds no error.
    writeFile("NODE2.BVX", "SHELL one\nCHECKFILES A.TXT;;C.TXT;\nSHELL two\nFOO BAR\n");
    Request missing("NODE2.BVX");
    loadRequest(missing, "NODE2.BVX");
    EXPECT_EQ(results(missing), (std::vector<std::string>{"SHELL one"}));
    EXPECT_EQ(statusPanel().errors(), 0);
}

// An EVENT line ends the commands, so the COPY and the SHELL after it give none.
TEST_F(RequestFileTest, LinesAfterAnEventAreNeverCommands) {
    writeFile("NODE1.BVX", "SHELL before\r\nEVENT 23:30\r\nCOPY X:\\A.ZIP C:\\\r\nSHELL after\r\n");
    Request request("NODE1.BVX");
    loadRequest(request, "NODE1.BVX");
    EXPECT_EQ(results(request), (std::vector<std::string>{"SHELL before"}));
}

// No GONE.BVX is written, so loading fails, returns true and logs that it cannot read the file.
TEST_F(RequestFileTest, AnUnreadableFileIsReportedAndGivesNothing) {
    Request request("GONE.BVX");
    EXPECT_TRUE(loadRequest(request, "GONE.BVX"));
    EXPECT_TRUE(contains(activityLines(), "Cannot read GONE.BVX"));
}

// ONLY.BVX holds only a key, WORK.BVX only a command, and NOTES.TXT lacks the .BVX ending. After
// the scan only WORK is queued, both .BVX files are gone, and NOTES.TXT is left in place.
TEST_F(RequestFileTest, ScanDiscardsRequestsWithoutCommandsAndCountsTheOthers) {
    RequestQueue queue;
    writeFile("ONLY.BVX", "COMPATH F:\\NODE1\n");
    writeFile("WORK.BVX", "SHELL echo\n");
    writeFile("NOTES.TXT", "SHELL echo\n");
    scanForRequests(queue);
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_EQ(queue.requests.front()->fileName, "WORK.BVX");
    EXPECT_EQ(statusPanel().requests(), 1u);
    EXPECT_FALSE(exists("ONLY.BVX"));
    EXPECT_FALSE(exists("WORK.BVX"));
    EXPECT_TRUE(exists("NOTES.TXT"));
    EXPECT_EQ(spoolNames(), std::vector<std::string>{"00000002.WORK.BVX"});  // kept until answered
    EXPECT_TRUE(contains(activityLines(), "ONLY.BVX holds no command to run: removed"));
    EXPECT_TRUE(contains(activityLines(), "WORK.BVX has no COMPATH: it will not be answered"));
}

// Device names in any letter case, with or without a digit, plus a symlink and a directory ending
// in .BVX, must stay where they are and not be queued. COMX.BVX, which only begins like a device
// name, is queued.
TEST_F(RequestFileTest, DeviceNamesLinksAndOtherFilesAreNeverTouched) {
    RequestQueue queue;
    for (const char* name : {"nul.bvx", "CON.BVX", "Prn.bvx", "AUX.BVX", "com1.BVX", "LPT2.bvx"})
        writeFile(name, "SHELL echo\n");
    std::filesystem::create_symlink(path("elsewhere.txt"), path("LINK.BVX"));
    writeFile("elsewhere.txt", "SHELL echo\n");
    std::filesystem::create_directory(path("DIR.BVX"));
    writeFile("COMX.BVX", "SHELL echo\n");  // an ordinary name
    scanForRequests(queue);

    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_EQ(queue.requests.front()->fileName, "COMX.BVX");
    for (const char* name : {"nul.bvx", "CON.BVX", "Prn.bvx", "AUX.BVX", "com1.BVX", "LPT2.bvx", "LINK.BVX", "DIR.BVX"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path(name)))) << name;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// The first queue spools A and B and writes B's first result to B's note. Leaving the block drops
// that queue without releasing anything, so only the spool survives. The second queue takes the
// spooled requests before scanning, which puts NEW last; the test accepts A and B in either order.
TEST_F(RequestFileTest, ARestartTakesUpTheSpoolInOrderAheadOfNewFilesAndSkipsWhatHadRun) {
    {
        RequestQueue before;
        writeFile("B.BVX", "COMPATH F:\\NODE2\nSHELL b1\nSHELL b2\nSHELL b3\n");
        writeFile("A.BVX", "SHELL a1\n");
        scanForRequests(before);
        ASSERT_EQ(before.requests.size(), 2u);
        Request& b = *before.find("B.BVX");
        // The stored result holds carriage returns and a second line, and results() gives it back
        // unchanged after the restart.
        ASSERT_TRUE(b.spooled->note().noteResult("SHELL b1\r\r\nERROR: it failed").ok());
    }  // the server is killed: nothing but the spool remains
    RequestQueue after;
    writeFile("NEW.BVX", "SHELL new\n");
    requeueSpooledRequests(after);
    scanForRequests(after);

    std::vector<std::string> order;
    for (const auto& request : after.requests) order.push_back(request->fileName);
    const std::vector<std::string> oldestFirst = order[0] == "A.BVX" ? std::vector<std::string>{"A.BVX", "B.BVX", "NEW.BVX"}
                                                                    : std::vector<std::string>{"B.BVX", "A.BVX", "NEW.BVX"};
    EXPECT_EQ(order, oldestFirst);
    const Request& b = *after.find("B.BVX");
    EXPECT_EQ(b.comPath, "F:\\NODE2\\");
    // B resumes at its second command with its COMPATH restored, and its first command shows the
    // noted result.
    EXPECT_EQ(b.nextCommand()->resultText(), "SHELL b2");
    EXPECT_EQ(results(b), (std::vector<std::string>{"SHELL b1\r\r\nERROR: it failed", "SHELL b2", "SHELL b3"}));
    EXPECT_EQ(b.row->remaining(), 2);

    // Releasing B's spooled file and removing B from the queue leaves only A and NEW for a third
    // restart to find.
    after.find("B.BVX")->spooled->release();
    after.remove(after.find("B.BVX"));
    RequestQueue third;
    requeueSpooledRequests(third);
    EXPECT_EQ(third.requests.size(), 2u);  // A and NEW; B was answered
}

// The second file has the same name in other letter case. Its commands are added to the queued
// NODE1 request and its BPS replaces the old one, so there are three commands, one request on the
// panel, and no second request.
TEST_F(RequestFileTest, ASecondFileOfTheSameNameJoinsTheQueuedRequest) {
    RequestQueue queue;
    writeFile("NODE1.BVX", "SHELL one\n");
    scanForRequests(queue);
    writeFile("node1.bvx", "BPS 2400\nSHELL two\nSHELL three\n");
    scanForRequests(queue);

    ASSERT_EQ(queue.requests.size(), 1u);
    const Request& request = *queue.requests.front();
    EXPECT_EQ(results(request), (std::vector<std::string>{"SHELL one", "SHELL two", "SHELL three"}));
    EXPECT_EQ(request.bps, 2400);
    EXPECT_EQ(request.row->remaining(), 3);
    EXPECT_EQ(statusPanel().requests(), 1u);
}

// With the clock fixed and the main screen drawn, columns 3 to 77 of screen row 5 show the
// request's row. It shows the name without its extension, the task count, 14400 as 14.4k, NO for
// the download, the critical time (here equal to the clock), and a long path cut to its end behind
// three dots with a trailing backslash.
TEST_F(RequestFileTest, RowShowsEachColumnInPlace) {
    platform::setClockForTests([] { return platform::makeClockValue({2026, 12, 10, 17, 49, 3}); });
    RequestQueue queue;
    writeFile("NODE1.BVX",
              "BPS 14400\nCOMPATH F:\\BBS\\NODES\\NUMBER1\\ANSWERS\nSHELL a\nSHELL b\n");
    screen->writeCells(0, 0, 79, 24, MainScreenImage);
    scanForRequests(queue);
    ASSERT_EQ(queue.requests.size(), 1u);
    const auto rowText = [] {
        std::uint8_t cells[75];
        screen->readChars(3, 5, 77, 5, cells);
        return std::string(reinterpret_cast<char*>(cells), 75);
    };
    // Request, Tasks, BPS, DL, Critical Time and Communication Path at 3, 14, 22, 30, 36 and 53.
    EXPECT_EQ(rowText(), "NODE1    \xBA 2     \xBA 14.4k \xBA NO  \xBA 12/10 17:49:03 \xBA ...ODES\\NUMBER1\\ANSWERS\\ ");

    // drawLineSpeed alone rewrites the BPS column. Offset 19 of the row text is screen column 22,
    // and 9600 is written in digits, not in k.
    Request& request = *queue.requests.front();
    request.bps = 9600;
    request.row->drawLineSpeed();
    EXPECT_EQ(rowText().substr(19, 6), "9600  ");
}

// For both lengths the request keeps its full name in the queue, both before and after a restart,
// while each spool entry name stays under 100 characters.
TEST_F(RequestFileTest, ANameTooLongForTheSpoolIsTakenUnderAShortOneAndKeepsItsOwn) {
    // 245 characters do not fit after the spool's number; 240 do, but not with the note's suffix.
    for (const std::size_t length : {245u, 240u}) {
        const std::string name = std::string(length, 'L') + ".BVX";
        {
            RequestQueue before;  // watching from before the file arrives
            writeFile(name, "SHELL long\n");
            scanForRequests(before);
            ASSERT_EQ(before.requests.size(), 1u);
            EXPECT_EQ(before.requests.front()->fileName, name);
            EXPECT_FALSE(exists(name));
        }  // the server stops before serving it
        for (const auto& entry : std::filesystem::directory_iterator(path("CTL/QUEUE")))
            EXPECT_LT(entry.path().filename().string().size(), 100u) << entry.path();
        RequestQueue after;
        requeueSpooledRequests(after);
        ASSERT_EQ(after.requests.size(), 1u);
        EXPECT_EQ(after.requests.front()->fileName, name);
        EXPECT_EQ(results(*after.requests.front()), std::vector<std::string>{"SHELL long"});
        after.requests.front()->spooled->release();
    }
}
