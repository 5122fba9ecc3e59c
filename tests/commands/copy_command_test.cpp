/*
 * Drives CopyCommand against the disc tests' server directory: how a COPY line is split into disc
 * number, source and argument text, what running it copies, and what it reports in its result
 * text, in the activity window, on the status panel's error count and in the process-wide transfer
 * totals. The fixture indexes DOOM.ZIP on disc 3 in drive D and PKZIP.EXE on plain drive E, writes
 * the real files behind both, and installs a changer that records each call. Because the totals
 * and the panel outlive each test, the fixture saves the totals and the error count first, every
 * check is a difference from them, and TearDown puts the totals back.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "command_fixture.h"
#include "commands/copy_command.h"
#include "discs/drives.h"
#include "statuspanel/status_panel.h"
#include "zavbase/database.h"

namespace {

namespace fs = std::filesystem;

class CopyEngine : public DiscCommandTest {
protected:
    void SetUp() override {
        DiscCommandTest::SetUp();
        // DOOM.ZIP's indexed size, 123456 bytes, is what the "(NDX)" sizes and the disc-match
        // check compare with.
        writeDiscIndex("DISC0003.DBF", {{"DOOM.ZIP", "\\GAMES\\", 123456}});
        writeDiscIndex("PLAIN.DBF", {{"PKZIP.EXE", "\\", 2048}});
        // E carries disc 0; the tests show its copies never call the changer.
        writeDriveTable({{"D", 3, "DISC0003.DBF"}, {"E", 0, "PLAIN.DBF"}});
        writeFile(host("d/GAMES/DOOM.ZIP"), 123456);
        writeFile(host("e/PKZIP.EXE"), 2048);
        // Every changer run is then readable through changerCalls().
        library.xdiskTemplate = installRecordingChanger();
        // Saved so tests that copy bytes or zero the totals leave nothing behind for later tests.
        totals_ = transferTotals();
        // The panel's error count is never reset here, so only differences from this value are
        // checked.
        errorsBefore_ = statusPanel().errors();
    }
    void TearDown() override {
        transferTotals() = totals_;
        DiscCommandTest::TearDown();
    }

    std::unique_ptr<CopyCommand> copy(const std::string& value) {
        return std::make_unique<CopyCommand>(value, false, library, policy);
    }
    int newErrors() const { return statusPanel().errors() - errorsBefore_; }

    TransferTotals totals_;
    int errorsBefore_ = 0;
};

// argumentText drops the "@N " prefix while resultText keeps the line as typed; a line without "@"
// has disc 0, and a line with one path only has no source.
TEST_F(CopyEngine, ParsesTheCopyLine) {
    // Gives the file-system cases a real source; the lower-case line below still finds this
    // upper-case name.
    writeFile(host("c/src/ONE.TXT"), 10);
    struct Case {
        const char* value;
        const char* argumentText;
        const char* result;
        std::int32_t disc;
        const char* source;
        bool found;
    };
    // "@3D:..." with no space is not read as a disc number, "@-2" parses to -2 and still finds its
    // source, and "@X" gives disc 0 with a source that does not exist.
    const Case cases[] = {
        {"@3 d:\\games\\doom.zip c:\\bbs\\node1\\", "COPY d:\\games\\doom.zip c:\\bbs\\node1\\",
         "COPY @3 d:\\games\\doom.zip c:\\bbs\\node1\\", 3, "d:\\games\\doom.zip", true},
        {"@3 d:/games/doom.zip c:/bbs/", "COPY d:/games/doom.zip c:/bbs/", "COPY @3 d:/games/doom.zip c:/bbs/", 3,
         "d:/games/doom.zip", true},
        {"@3    D:\\GAMES\\DOOM.ZIP C:\\", "COPY D:\\GAMES\\DOOM.ZIP C:\\", "COPY @3    D:\\GAMES\\DOOM.ZIP C:\\", 3,
         "D:\\GAMES\\DOOM.ZIP", true},
        {"c:\\src\\one.txt c:\\bbs\\", "COPY c:\\src\\one.txt c:\\bbs\\", "COPY c:\\src\\one.txt c:\\bbs\\", 0,
         "c:\\src\\one.txt", true},
        {"C:\\SRC\\ONE.TXT", "COPY C:\\SRC\\ONE.TXT", "COPY C:\\SRC\\ONE.TXT", 0, "", false},
        {"@3", "COPY @3", "COPY @3", 0, "", false},
        {"@3D:\\GAMES\\DOOM.ZIP", "COPY @3D:\\GAMES\\DOOM.ZIP", "COPY @3D:\\GAMES\\DOOM.ZIP", 0, "", false},
        {"@-2 C:\\SRC\\ONE.TXT C:\\", "COPY C:\\SRC\\ONE.TXT C:\\", "COPY @-2 C:\\SRC\\ONE.TXT C:\\", -2,
         "C:\\SRC\\ONE.TXT", true},
        {"@X C:\\NOPE.TXT C:\\", "COPY C:\\NOPE.TXT C:\\", "COPY @X C:\\NOPE.TXT C:\\", 0, "C:\\NOPE.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto command = copy(c.value);
        EXPECT_EQ(command->argumentText, c.argumentText);
        EXPECT_EQ(command->resultText(), c.result);
        EXPECT_EQ(command->discNumber, c.disc);
        EXPECT_EQ(command->source, c.source);
        // sourceFound is settled by the constructor, before execute.
        EXPECT_EQ(command->sourceFound, c.found);
    }
}

// The change runs first ("D 3"), the drive then records disc 3, and the size comes from the index:
// 123456 / 1024 = 120, marked "(NDX)".
TEST_F(CopyEngine, CopiesAnIndexedFileAfterTheDiscChange) {
    const auto command = copy("@3 d:\\games\\doom.zip c:\\bbs\\node1\\");
    command->execute();

    EXPECT_EQ(command->resultText(), "COPY @3 d:\\games\\doom.zip c:\\bbs\\node1\\\t120k (NDX)");
    EXPECT_EQ(changerCalls(), "D 3\n");
    EXPECT_EQ(drives.findDriveEntry('D').loadedDisc, 3);
    EXPECT_EQ(readFile(host("c/bbs/node1/DOOM.ZIP")), readFile(host("d/GAMES/DOOM.ZIP")));
    // A successful copy adds its bytes to the shared totals.
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied + 123456);
    EXPECT_EQ(newErrors(), 0);
}

// Sizes are whole kilobytes, rounded down, and "(NDX)" only marks a size taken from a disc index.
TEST_F(CopyEngine, ReportsSizesInWholeKilobytes) {
    struct Case {
        const char* value;
        const char* resultEnd;
        std::int64_t size;
    };
    writeFile(host("c/src/A.TXT"), 1000);
    writeFile(host("c/src/B.TXT"), 2000);
    writeFile(host("c/src/C.TXT"), 3000);
    writeFile(host("c/src/SMALL.BIN"), 1023);
    // *.TXT gathers 1000 + 2000 + 3000 = 6000 bytes, 5k; 1023 bytes rounds to 0k; PKZIP.EXE's 2048
    // comes from PLAIN.DBF as 2k (NDX).
    const Case cases[] = {
        {"C:\\SRC\\*.TXT C:\\BBS\\NODE1", "\t5k", 6000},
        {"C:\\SRC\\SMALL.BIN C:\\BBS\\NODE1\\", "\t0k", 1023},
        {"E:\\PKZIP.EXE C:\\BBS\\NODE1\\", "\t2k (NDX)", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto command = copy(c.value);
        // The size is known before execute.
        EXPECT_EQ(command->size, c.size);
        command->execute();
        EXPECT_TRUE(command->resultText().ends_with(c.resultEnd)) << command->resultText();
    }
    for (const char* copied : {"A.TXT", "B.TXT", "C.TXT", "SMALL.BIN", "PKZIP.EXE"}) {
        EXPECT_TRUE(fs::exists(host("c/bbs/node1") / copied)) << copied;
    }
    EXPECT_EQ(changerCalls(), "") << "neither the file system nor a plain drive needs the changer";
    EXPECT_EQ(newErrors(), 0);
}

// A missing source, a missing destination and a bare disc number all give "Invalid filename.", one
// error each, no changer run and no bytes counted.
TEST_F(CopyEngine, AnInvalidCopyRunsNothingAndCountsAnError) {
    for (const char* value : {"C:\\SRC\\MISSING.TXT C:\\BBS\\", "@3 D:\\GAMES\\DOOM.ZIP", "@3"}) {
        SCOPED_TRACE(value);
        const int errorsBefore = statusPanel().errors();
        const auto command = copy(value);
        command->execute();
        EXPECT_EQ(command->resultText(), "COPY " + std::string(value) + "\r\nERROR: Invalid filename.");
        EXPECT_EQ(statusPanel().errors(), errorsBefore + 1);
    }
    EXPECT_EQ(changerCalls(), "");
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied);
}

// The destination directory does not exist, so the copy itself fails: the size is still reported
// (5000 / 1024 = 4k) and the system's reason follows "ERROR: ".
TEST_F(CopyEngine, AFailedCopyIsReportedAndNotCounted) {
    writeFile(host("c/src/A.TXT"), 5000);
    const auto command = copy("C:\\SRC\\A.TXT C:\\NO\\SUCH\\DIR\\A.TXT");
    ASSERT_TRUE(command->sourceFound);
    command->execute();

    const std::string& text = command->resultText();
    const std::string head = "COPY C:\\SRC\\A.TXT C:\\NO\\SUCH\\DIR\\A.TXT\t4k\r\nERROR: ";
    ASSERT_TRUE(text.starts_with(head)) << text;
    EXPECT_GT(text.size(), head.size()) << "the error carries the system's message";
    EXPECT_EQ(newErrors(), 1);
    // Neither bytes nor seconds of a failed copy reach the totals.
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied);
    EXPECT_EQ(transferTotals().secondsCopying, totals_.secondsCopying);
    // The error also goes to the activity window as a line of its own.
    const auto lines = activityLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("ERROR: "); }));
}

// "sleep 30" outlasts the one-second limit, the changer is stopped, and with no disc change
// nothing is copied.
TEST_F(CopyEngine, AHungChangerIsEndedAtItsTimeLimit) {
    library.xdiskTemplate = "sleep 30";
    library.xdiskTimeoutSeconds = 1;
    const auto command = copy("@3 d:\\games\\doom.zip c:\\bbs\\node1\\");
    command->execute();
    EXPECT_NE(command->resultText().find("\r\nERROR: Cannot change disk. The changer took longer than 1 seconds."),
              std::string::npos)
        << command->resultText();
    EXPECT_FALSE(fs::exists(host("c/bbs/node1/DOOM.ZIP")));
    EXPECT_EQ(newErrors(), 1);
}

// Redirection and pipe characters make a line invalid; a missing destination directory is named as
// typed; any target under C:\SERVER, or the changer program the template names, is refused.
TEST_F(CopyEngine, LinesThatWouldRedirectOrNameAForbiddenPlaceCopyNothing) {
    writeFile(host("c/src/A.TXT"), 100);
    writeFile(host("c/src/B.TXT"), 100);
    writeFile(host("c/server/CTL/_GSET.DBF"), 10);
    writeFile(host("c/src/XDISC"), 10);
    // The changer lies outside the server directory and is still refused as a target.
    writeFile(host("c/bbs/bin/XDISC"), 10);  // the changer, outside the server directory
    library.xdiskTemplate = "C:\\BBS\\BIN\\XDISC %DRIVE% %DISKNUM%";
    // Rebuilds the policy from these rules and the library set above, so the changer path in the
    // template is known to it.
    policy = NodePolicy(NodeRules{true, true, true, {"CTL"}, {}}, library);
    struct Case {
        const char* value;
        const char* error;
    };
    const Case cases[] = {
        {"C:\\SRC\\A.TXT C:\\BBS\\NODE1\\ > C:\\COPY.LOG", "Invalid filename."},
        {"C:\\SRC\\A.TXT C:\\BBS\\NODE1\\ >> C:\\COPY.LOG", "Invalid filename."},
        {"C:\\SRC\\A.TXT < C:\\COPY.LOG", "Invalid filename."},
        {"C:\\SRC\\A.TXT C:\\BBS\\NODE1\\|C:\\COPY.LOG", "Invalid filename."},
        {"C:\\SRC\\A.TXT C:\\NOSUCHDIR\\", "Path not found: C:\\NOSUCHDIR\\"},
        {"C:\\SRC\\A.TXT c:/nosuchdir/", "Path not found: c:/nosuchdir/"},
        {"C:\\SRC\\A.TXT C:\\SERVER\\CTL\\_GSET.DBF", "Refused: C:\\SERVER\\CTL\\_GSET.DBF belongs to the server"},
        {"C:\\SRC\\A.TXT \"C:\\SERVER\\CTL\\_GSET.DBF\"", "Refused: C:\\SERVER\\CTL\\_GSET.DBF belongs to the server"},
        {"C:\\SRC\\A.TXT c:\\server\\ctl\\", "Refused: c:\\server\\ctl\\ belongs to the server"},
        {"C:\\SRC\\A.TXT C:\\SERVER\\CTL\\NEW\\..\\X.DBF", "Refused: C:\\SERVER\\CTL\\NEW\\..\\X.DBF belongs to the server"},
        {"C:\\SRC\\A.TXT + C:\\SRC\\B.TXT C:\\SERVER\\DRIVES.CFG", "Refused: C:\\SERVER\\DRIVES.CFG belongs to the server"},
        {"C:\\SRC\\*.TXT C:\\SERVER\\*.CFG", "Refused: C:\\SERVER\\*.CFG belongs to the server"},
        {"C:\\SRC\\XDISC C:\\BBS\\BIN\\", "Refused: C:\\BBS\\BIN\\XDISC belongs to the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const int errorsBefore = statusPanel().errors();
        const auto command = copy(c.value);
        command->execute();
        EXPECT_TRUE(command->resultText().ends_with(std::string("\r\nERROR: ") + c.error)) << command->resultText();
        const auto lines = activityLines();
        // The activity line is exactly "ERROR: " and the same reason as the result text.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line == std::string("ERROR: ") + c.error; }))
            << lines.back();
        EXPECT_EQ(statusPanel().errors(), errorsBefore + 1);
    }
    // Nothing refused was created and the protected table keeps its 10 bytes.
    EXPECT_FALSE(fs::exists(host("c/bbs/node1/A.TXT")));
    EXPECT_FALSE(fs::exists(host("c/COPY.LOG")));
    EXPECT_FALSE(fs::exists(host("c/NOSUCHDIR")));
    EXPECT_FALSE(fs::exists(host("c/nosuchdir")));
    EXPECT_FALSE(fs::exists(host("c/server/CTL/X.DBF")));
    EXPECT_FALSE(fs::exists(host("c/server/DRIVES.CFG")));
    EXPECT_FALSE(fs::exists(host("c/server/A.CFG")));
    EXPECT_EQ(readFile(host("c/server/CTL/_GSET.DBF")).size(), 10u);
    EXPECT_EQ(changerCalls(), "");
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied);
}

// "+" joins sources into one file with or without spaces and quotes; 1000 + 2000 = 3000 bytes
// reports 2k with no "(NDX)".
TEST_F(CopyEngine, AJoinIsOneCopyAndItsAnswerSaysSo) {
    writeFile(host("c/src/A.TXT"), 1000);
    writeFile(host("c/src/B.TXT"), 2000);
    for (const char* value : {"C:\\SRC\\A.TXT+C:\\SRC\\B.TXT C:\\BBS\\NODE1\\AB.TXT",
                              "C:\\SRC\\A.TXT + \"C:\\SRC\\B.TXT\" C:\\BBS\\NODE1\\AB.TXT"}) {
        const auto command = copy(value);
        EXPECT_EQ(command->size, 3000);
        command->execute();
        EXPECT_EQ(command->resultText(), "COPY " + std::string(value) + "\t2k");
        EXPECT_EQ(readFile(host("c/bbs/node1/AB.TXT")), readFile(host("c/src/A.TXT")) + readFile(host("c/src/B.TXT")));
    }
    EXPECT_EQ(newErrors(), 0);
    // Both runs count: 2 × 3000 = 6000 bytes.
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied + 6000);
}

// A host-path destination keeps its case; a host-path source matches an existing name in another
// case.
TEST_F(CopyEngine, HostPathsKeepTheirCaseAndMayBeForbidden) {
    writeFile(host("c/src/Mixed.Txt"), 100);
    fs::create_directories(host("c/bbs/node1"));
    const std::string target = host("c/bbs/node1").string() + "/lower.txt";
    copy("C:\\SRC\\MIXED.TXT " + target)->execute();
    EXPECT_TRUE(fs::exists(target));
    copy(host("c/SRC/mixed.txt").string() + " C:\\BBS\\NODE1\\COPY2.TXT")->execute();
    EXPECT_TRUE(fs::exists(host("c/bbs/node1/COPY2.TXT"))) << "a host source matches existing names in any case";
    EXPECT_EQ(newErrors(), 0);

    // Only the third rule changes, and the refusal below ties it to NODE_HOST_PATHS = NO.
    policy = NodePolicy(NodeRules{true, true, false, {}, {}}, library);
    const std::string third = host("c/bbs/node1").string() + "/third.txt";
    const auto refused = copy("C:\\SRC\\MIXED.TXT + " + host("c/src/Mixed.Txt").string() + " " + third);
    refused->execute();
    // The host-path source is refused even after an allowed DOS source in the same join.
    EXPECT_TRUE(refused->resultText().ends_with("\r\nERROR: not allowed here: " + host("c/src/Mixed.Txt").string() +
                                                " is a host path (NODE_HOST_PATHS = NO in server.cfg)"))
        << refused->resultText();
    EXPECT_FALSE(fs::exists(third));
}

// An unknown changer, one that exits non-zero, and a disc whose file size differs from the index
// all stop the copy with an error.
TEST_F(CopyEngine, AFailedDiscChangeOrAWrongDiscCopiesNothing) {
    struct Case {
        std::string xdiskTemplate;
        const char* errorStart;
        std::uintmax_t loadedSize;
    };
    // The third case runs the real recording changer, but the 5000-byte file does not match the
    // indexed 123456, so the copy refuses the loaded disc.
    const Case cases[] = {
        {"NOSUCHCHANGER %DRIVE% %DISKNUM%", "ERROR: Cannot change disk. Bad command or file name", 123456},
        {"/bin/false %DRIVE%", "ERROR: Cannot change disk. exit status 1", 123456},
        {library.xdiskTemplate, "ERROR: D:\\GAMES\\DOOM.ZIP on the loaded disc does not match disc 3's index: is disc 3 loaded?",
         5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdiskTemplate);
        library.xdiskTemplate = c.xdiskTemplate;
        writeFile(host("d/GAMES/DOOM.ZIP"), c.loadedSize);
        // Drive D is set to disc 5 each time, so the changer is run for disc 3 in every case.
        drives.findDriveEntry('D').loadedDisc = 5;
        const auto command = copy("@3 d:\\games\\doom.zip c:\\bbs\\node1\\");
        command->execute();
        EXPECT_NE(command->resultText().find(std::string("\r\n") + c.errorStart), std::string::npos)
            << command->resultText();
        EXPECT_FALSE(fs::exists(host("c/bbs/node1/DOOM.ZIP")));
    }
    EXPECT_EQ(newErrors(), 3);
    EXPECT_EQ(transferTotals().bytesCopied, totals_.bytesCopied);
}

// copySeconds divides size by xferRate, counting a rate of 0 as 1; transferSeconds results fit ten
// bits per byte, and both clamp at the int32 maximum.
TEST_F(CopyEngine, EstimatesCopyAndTransferSeconds) {
    writeFile(host("c/src/A.TXT"), 24000);
    const auto command = copy("C:\\SRC\\A.TXT C:\\BBS\\");
    // Starts from zeroed totals; TearDown restores the saved ones.
    transferTotals() = TransferTotals{};
    transferTotals().xferRate = 0;
    EXPECT_EQ(command->copySeconds(), 24000) << "a rate of 0 counts as 1 byte per second";
    transferTotals().xferRate = 1000;
    EXPECT_EQ(command->copySeconds(), 24);

    struct Case {
        std::int64_t size;
        std::int32_t bps;
        std::int32_t seconds;
    };
    // 24000 × 10 / 2400 = 100 and 3000000000 × 10 / 9600 = 3125000; a rate of 0 gives 0, and sizes
    // too large for int32 seconds give the int32 maximum.
    const Case cases[] = {
        {24000, 0, 0},
        {24000, 2400, 100},
        {3000000000, 9600, 3125000},
        {std::numeric_limits<std::int64_t>::max() / 2, 2400, std::numeric_limits<std::int32_t>::max()},
        {5000000000000, 1, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        command->size = c.size;
        EXPECT_EQ(command->transferSeconds(c.bps), c.seconds) << c.size << " bytes at " << c.bps;
    }
    command->size = 5000000000;
    transferTotals().xferRate = 1;
    // 5000000000 bytes at 1 byte per second passes the int32 maximum, so it is clamped.
    EXPECT_EQ(command->copySeconds(), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
