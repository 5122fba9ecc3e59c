// The companion indexer on a real server directory: /C over a plain drive and
// a changer of two discs, what the server and Perl's XBase make of the
// tables, a run killed half-way, and its commands' refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a `list` output shows the table ready with that many files.
bool listsReady(const std::string& listing, const std::string& table, int files) {
    return std::regex_search(listing, std::regex(table + " +ready +" + std::to_string(files) + " "));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// D: a changer holding disc 1 or disc 3 (the test changer copies the disc
// into place and logs its calls), E: a plain drive, F: the nodes.
class IndexerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_.write("discs/disc1/DOCS/README", "readme");
        server_.write("discs/disc1/DOCS/MANUAL.TXT", "manual");
        server_.write("discs/disc3/GAMES/DOOM.ZIP", std::string(3000, 'd'));
        server_.write("discs/disc3/OLD/GAMES/DOOM.ZIP", "old");
        server_.write("discs/disc3/GAMES/zork.zip", "zork");
        server_.write("discs/disc3/GAMES/a long name.zip", "blank");
        server_.write("discs/disc3/" + std::string(45, 'n') + ".ZIP", "long");
        server_.write("plain/UTIL/PKZIP.EXE", std::string(500, 'p'));
        std::filesystem::create_directories(server_.path("changer"));
        std::filesystem::create_directories(server_.path("nodes/node1"));
        server_.write("drives.cfg", "D: " + server_.path("changer") + "\nE: " + server_.path("plain") + "\nF: " +
                                        server_.path("nodes") + "\n");
        server_.write("xdisc", "#!/bin/sh\necho \"$@\" >> '" + server_.path("changer.log") + "'\n" + "rm -rf '" +
                                   server_.path("changer") + "'\ncp -r \"" + server_.path("discs") + "/disc$2\" '" +
                                   server_.path("changer") + "'\n");
        chmod(server_.path("xdisc").c_str(), 0755);
        for (const char* row : {"add D 1 DISC0001.DBF", "add D 3 DISC0003.DBF", "add E 0 PLAIN_E.DBF"})
            ASSERT_EQ(index(row).status, 0) << row;
    }

    ProgramResult index(const std::string& arguments) const {
        return runIn(server_.directory(), bvxIndex + " " + arguments);
    }

    std::string perl(const std::string& script) const {
        server_.write("script.pl", script);
        return runIn(server_.directory(), "perl script.pl").output;
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(IndexerEndToEnd, RefreshIndexesEachDiscOnceLoadingChangerDiscsAndSummarises) {
    const ProgramResult first = index("/C --verbose");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(server_.read("changer.log"), "D 1\nD 3\n");
    EXPECT_TRUE(has(first.output, "D: disc 3: 3 files into DISKINFO\\DISC0003.DBF, 2 names left out")) << first.output;
    EXPECT_TRUE(has(first.output, "E: plain drive: 1 file into DISKINFO\\PLAIN_E.DBF"));
    EXPECT_TRUE(has(first.output, "left out (blank in the name): " + server_.path("changer/GAMES/a long name.zip")));
    EXPECT_TRUE(has(first.output, "bvx-index: 3 discs indexed, 6 files; 2 names left out that a DOS node cannot "
                                  "request (1 name too long, 1 blank in the name)"));

    // Nothing is missing now; --max-age 0 counts every table as old.
    EXPECT_TRUE(has(index("/C").output, "bvx-index: 0 discs indexed, 0 files"));
    EXPECT_TRUE(has(index("/C --max-age 0").output, "3 discs indexed"));
    EXPECT_TRUE(has(index("/C --max-age 1").output, "0 discs indexed"));

    const ProgramResult listed = index("list");
    EXPECT_TRUE(listsReady(listed.output, "DISC0003.DBF", 3)) << listed.output;
}

TEST_F(IndexerEndToEnd, ADiscTheChangerCannotLoadIsReportedAndNotIndexed) {
    server_.write("xdisc", "#!/bin/sh\n[ \"$2\" = 3 ] && exit 1\nrm -rf '" + server_.path("changer") + "'\ncp -r \"" +
                               server_.path("discs") + "/disc$2\" '" + server_.path("changer") + "'\n");
    chmod(server_.path("xdisc").c_str(), 0755);
    const ProgramResult result = index("/C");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(has(result.output, "D: disc 3: the disc-change command \"XDISC D 3\" failed")) << result.output;
    EXPECT_TRUE(has(result.output, "2 discs indexed, 3 files; 1 failed")) << result.output;
    EXPECT_FALSE(server_.exists("DISKINFO/DISC0003.DBF"));
    EXPECT_TRUE(server_.exists("DISKINFO/DISC0001.DBF"));
}

TEST_F(IndexerEndToEnd, TheServerFindsWhatTheIndexerWroteAndFindAgrees) {
    ASSERT_EQ(index("/C").status, 0);
    EXPECT_EQ(index("find DOOM.ZIP").output, "D: disc 3    \\GAMES\\DOOM.ZIP  3000\nD: disc 3    \\OLD\\GAMES\\DOOM.ZIP  3\n");
    EXPECT_EQ(index("find pk*").output, "E: plain drive \\UTIL\\PKZIP.EXE  500\n");
    EXPECT_EQ(index("find readme").output, "D: disc 1    \\DOCS\\README.  6\n");
    EXPECT_EQ(index("find NOPE.ZIP").status, 1);

    server_.start();
    server_.write("NODE1.BVX",
                  "COMPATH F:\\NODE1\r\nCOPY @3 D:\\OLD\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\nCOPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\r\n"
                  "COPY @1 D:\\DOCS\\README F:\\NODE1\\\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    const std::string response = server_.read("nodes/node1/response.flg");
    EXPECT_TRUE(has(response, "COPY @3 D:\\OLD\\GAMES\\DOOM.ZIP F:\\NODE1\\\t0k (NDX)")) << response;
    EXPECT_TRUE(has(response, "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\t0k (NDX)")) << response;
    EXPECT_TRUE(has(response, "COPY @1 D:\\DOCS\\README F:\\NODE1\\\t0k (NDX)")) << response;
    EXPECT_EQ(server_.read("nodes/node1/DOOM.ZIP"), "old");
}

// A disc with parts the indexer's user may not read: each is named with the
// reason, the summary counts them, the exit status says the index is not
// whole, and what could be read is indexed.
TEST_F(IndexerEndToEnd, NamesEveryFolderAndFileItCannotReadAndFails) {
    const std::string setpriv = "/usr/bin/setpriv";
    if (geteuid() == 0 && access(setpriv.c_str(), X_OK) != 0)
        GTEST_SKIP() << "running as root, and setpriv (Debian package util-linux) is missing to run as another user";
    server_.write("plain/SECRET/HIDDEN.TXT", "hidden");
    server_.write("plain/UTIL/LOCKED.TXT", "locked");
    std::filesystem::create_symlink(server_.path("plain/GONE.TXT"), server_.path("plain/UTIL/DANGLING.TXT"));
    std::filesystem::copy_file(bvxIndex, server_.path("bvx-index"));  // the build tree may be private
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.directory()))
        if (!entry.is_symlink()) chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    chmod(server_.path("bvx-index").c_str(), 0755);
    chmod(server_.path("plain/SECRET").c_str(), 0);
    chmod(server_.path("plain/UTIL/LOCKED.TXT").c_str(), 0);
    const std::string asUser = geteuid() == 0 ? setpriv + " --reuid=65534 --regid=65534 --clear-groups " : "";

    const ProgramResult result = runIn(server_.directory(), asUser + "./bvx-index reindex E 0");
    EXPECT_EQ(result.status, 1) << result.output;
    for (const std::string& said :
         {"E: plain drive: cannot read the folder " + server_.path("plain/SECRET") + ": Permission denied",
          "E: plain drive: cannot read the file " + server_.path("plain/UTIL/LOCKED.TXT") + ": Permission denied",
          "E: plain drive: cannot read the file " + server_.path("plain/UTIL/DANGLING.TXT") + ": No such file or directory",
          std::string("E: plain drive: 1 file into DISKINFO\\PLAIN_E.DBF, 3 folders or files unreadable"),
          std::string("bvx-index: 1 disc indexed, 1 file; could not read 1 folder and 2 files (named above)")})
        EXPECT_TRUE(has(result.output, said)) << said << "\n" << result.output;
    const std::string found = index("find '*'").output;  // (the changer's discs are not indexed: it says so)
    EXPECT_TRUE(has(found, "\nE: plain drive \\UTIL\\PKZIP.EXE  500\n")) << found;
    EXPECT_FALSE(has(found, "HIDDEN.TXT") || has(found, "LOCKED.TXT")) << found;
}

// A drive table another tool gave columns of its own (a date, a memo in
// _MDC.FPT): removing a row keeps them, and their values, for every other row.
TEST_F(IndexerEndToEnd, RemoveKeepsTheColumnsAndMemosOtherToolsAdded) {
    if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "perl XBase (libdbd-xbase-perl) is missing";
    std::filesystem::remove(server_.path("CTL/_MDC.DBF"));
    perl("use XBase; my $t = XBase->create(name => 'CTL/_MDC', version => 0xF5, memofile => 'CTL/_MDC.FPT',\n"
         "  field_names => ['DRIVELTR', 'DISKNUM', 'NDXFILE', 'BOUGHT', 'NOTES'], field_types => ['C', 'N', 'C', 'D', 'M'],\n"
         "  field_lengths => [1, 3, 12, 8, 10], field_decimals => [0, 0, 0, 0, 0]) or die XBase->errstr;\n"
         "$t->set_record(0, 'D', 5, 'DISC0005.DBF', '19960301', 'bought used');\n"
         "$t->set_record(1, 'D', 6, 'DISC0006.DBF', '19970102', 'scratched ' x 40);\n"
         "$t->set_record(2, 'E', 0, 'PLAIN_E.DBF', '19950715', 'the plain drive');\n"
         "$t->close;\n");
    const std::string readBack = "use XBase; my $t = XBase->new('CTL/_MDC.dbf') or die XBase->errstr;\n"
                                 "for my $r (0 .. $t->last_record) { my @v = $t->get_record($r); shift @v;\n"
                                 "  print join('|', @v), \"\\n\"; }\n";
    ASSERT_TRUE(has(perl(readBack), "D|6|DISC0006.DBF|19970102|scratched scratched ")) << perl(readBack);

    const ProgramResult removed = index("remove D 6");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_EQ(perl(readBack), "D|5|DISC0005.DBF|19960301|bought used\nE|0|PLAIN_E.DBF|19950715|the plain drive\n");
    EXPECT_TRUE(has(index("list").output, "DISC0005.DBF"));
    // A row added now has the same columns, the others' blank.
    ASSERT_EQ(index("add F 1 DISC0011.DBF").status, 0);
    EXPECT_EQ(perl(readBack), "D|5|DISC0005.DBF|19960301|bought used\nE|0|PLAIN_E.DBF|19950715|the plain drive\nF|1|DISC0011.DBF||\n");
}

// An index table as other DBF writers leave it, without a .CDX, and one that
// is no table: list and find name each with its reason and what mends it;
// find says which discs it could not search.
TEST_F(IndexerEndToEnd, ListAndFindNameTheTablesTheyCannotSearchAndWhy) {
    ASSERT_EQ(index("/C").status, 0);
    std::filesystem::remove(server_.path("DISKINFO/DISC0003.CDX"));
    server_.write("DISKINFO/DISC0001.DBF", "not a table");
    const std::string listed = index("list").output;
    EXPECT_TRUE(std::regex_search(listed, std::regex("DISC0003.DBF +no .CDX "))) << listed;
    EXPECT_TRUE(has(listed, "DISKINFO\\DISC0003.DBF has no .CDX index: run `bvx-index reindex D 3`")) << listed;
    EXPECT_TRUE(has(listed, "DISKINFO\\DISC0001.DBF cannot be opened. not a dBASE table")) << listed;

    const ProgramResult doom = index("find DOOM.ZIP");
    EXPECT_EQ(doom.status, 1);
    EXPECT_TRUE(has(doom.output, "bvx-index: could not search D: disc 3: DISKINFO\\DISC0003.DBF has no .CDX index: run "
                                 "`bvx-index reindex D 3`\n")) << doom.output;
    EXPECT_TRUE(has(doom.output, "bvx-index: could not search D: disc 1: DISKINFO\\DISC0001.DBF cannot be opened.")) << doom.output;
    EXPECT_TRUE(has(doom.output, "bvx-index: no disc that could be searched holds DOOM.ZIP")) << doom.output;
    const ProgramResult pkzip = index("find PKZIP.EXE");
    EXPECT_EQ(pkzip.status, 0);
    EXPECT_TRUE(has(pkzip.output, "E: plain drive \\UTIL\\PKZIP.EXE  500\n")) << pkzip.output;

    ASSERT_EQ(index("/C").status, 0);  // /C redoes both
    EXPECT_TRUE(listsReady(index("list").output, "DISC0003.DBF", 3));
    EXPECT_TRUE(has(index("find DOOM.ZIP").output, "D: disc 3    \\GAMES\\DOOM.ZIP  3000\n"));
}

// Host names are UTF-8; the index tables hold code page 437 and say so in
// their header, so another DBF reader takes the bytes for what they are. A
// name with a character code page 437 lacks cannot be stored: it is left out
// and listed. A native node's UTF-8 request finds what is stored.
TEST_F(IndexerEndToEnd, NamesAreStoredInTheCodePageTheTableDeclares) {
    server_.write("plain/Müsik/Café.zip", "cafe");
    server_.write("plain/UTIL/€uro.txt", "euro");
    server_.write("plain/Жurnal/X.TXT", "omega");  // code page 437 has no Cyrillic
    const ProgramResult indexed = index("reindex E 0 --verbose");
    EXPECT_EQ(indexed.status, 0) << indexed.output;
    EXPECT_TRUE(has(indexed.output, "left out (a character code page 437 lacks): " + server_.path("plain/UTIL/€uro.txt")))
        << indexed.output;
    EXPECT_TRUE(has(indexed.output, "left out (a character code page 437 lacks): " + server_.path("plain/Жurnal"))) << indexed.output;
    EXPECT_TRUE(has(index("find 'café.zip'").output, "\nE: plain drive \\MüSIK\\CAFé.ZIP  4\n"));

    if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") == 0) {
        const std::string stored = perl(
            "use XBase; open(my $f, '<:raw', 'DISKINFO/PLAIN_E.DBF'); seek($f, 29, 0); read($f, my $mark, 1);\n"
            "printf \"%02X\\n\", ord($mark);\n"
            "my $t = XBase->new('DISKINFO/PLAIN_E.DBF') or die XBase->errstr;\n"
            "for my $r (0 .. $t->last_record) { my (undef, $n, $p) = $t->get_record($r, 'FILENAME', 'PATH');\n"
            "  $n =~ s/ +$//; $p =~ s/ +$//; print unpack('H*', $p . $n), \"\\n\"; }\n");
        // 01: code page 437; \MüSIK\CAFé.ZIP with ü 81 and é 82.
        EXPECT_TRUE(has(stored, "01\n")) << stored;
        EXPECT_TRUE(has(stored, "5c4d8153494b5c434146822e5a4950\n")) << stored;
    }

    server_.start();
    server_.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nCOPY E:\\Müsik\\Café.zip F:\\NODE1\\\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "COPY E:\\Müsik\\Café.zip F:\\NODE1\\\t0k (NDX)"))
        << server_.read("nodes/node1/response.flg");
}

TEST_F(IndexerEndToEnd, PerlXBaseReadsTheTablesInOurOrderAndTheCatalogue) {
    if (std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "perl XBase is missing";
    ASSERT_EQ(index("/C").status, 0);
    std::string ours;
    for (const std::string& line : lines(index("find '*'").output))
        if (line.starts_with("D: disc 3")) ours += line.substr(13, line.rfind("  ") - 13) + "\n";
    const std::string theirs = perl(
        "use XBase; use XBase::Index; my $t = XBase->new('DISKINFO/DISC0003.DBF') or die XBase->errstr;\n"
        "my $i = XBase::Index->new('DISKINFO/DISC0003.CDX', dbf => $t, tag => 'FILENAME') or die XBase::Index->errstr;\n"
        "$i->prepare_select;\n"
        "while (my ($key, $rec) = $i->fetch) { my (undef, $n, $p) = $t->get_record($rec - 1, 'FILENAME', 'PATH');\n"
        "  $p =~ s/ +$//; $n =~ s/ +$//; print \"$p$n\\n\"; }\n");
    EXPECT_EQ(ours, "\\GAMES\\DOOM.ZIP\n\\OLD\\GAMES\\DOOM.ZIP\n\\GAMES\\ZORK.ZIP\n");
    EXPECT_EQ(theirs, ours);

    const std::string catalogue = perl(
        "use XBase; my $t = XBase->new('CTL/_CDNDX.DBF') or die XBase->errstr;\n"
        "for my $r (0 .. $t->last_record) { my (undef, $n, $root) = $t->get_record($r, 'NDXFILE', 'ROOTDIR');\n"
        "  $n =~ s/ +$//; print \"$n|$root\\n\"; }\n");
    EXPECT_TRUE(has(catalogue, "DISC0001.DBF|" + server_.path("changer") + "; 2 files; ")) << catalogue;
    EXPECT_TRUE(has(catalogue, "DISC0003.DBF|" + server_.path("changer") + "; 3 files; ")) << catalogue;
    EXPECT_TRUE(has(catalogue, "PLAIN_E.DBF|" + server_.path("plain") + "; 1 file; ")) << catalogue;
    // Indexing again replaces a table's row rather than adding one.
    ASSERT_EQ(index("reindex E 0").status, 0);
    EXPECT_EQ(lines(perl("use XBase; my $t = XBase->new('CTL/_CDNDX.DBF'); print $t->last_record + 1, \"\\n\";\n"))[0], "3");
}

TEST_F(IndexerEndToEnd, TheServersOwnStartUpIndexesThroughKvtDos) {
    std::filesystem::create_symlink(bvxIndex, server_.path("KVT_DOS.EXE"));
    server_.start({});
    ASSERT_TRUE(server_.waitForFile("DISKINFO/PLAIN_E.DBF"));
    server_.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nCOPY @3 D:\\GAMES\\ZORK.ZIP F:\\NODE1\\\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(has(server_.read("nodes/node1/response.flg"), "\t0k (NDX)"));
}

// The start line counts the discs the drive table serves: rows whose index
// table can be searched, whatever the catalogue holds.
TEST_F(IndexerEndToEnd, TheServersStartLineCountsTheDiscsItServes) {
    ASSERT_EQ(index("/C").status, 0);
    for (const char* gone : {"CTL/_CDNDX.DBF", "CTL/_CDNDX.FPT", "DISKINFO/DISC0001.DBF"})
        std::filesystem::remove(server_.path(gone));
    server_.start();
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " indexed discs"); }));
    EXPECT_TRUE(has(server_.read("stdout.txt"), "; 3 drive table rows, 2 indexed discs\n")) << server_.read("stdout.txt");
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(IndexerEndToEnd, AKilledRunNeverLeavesAHalfWrittenTableUnderTheFinalName) {
    for (int i = 0; i < 4000; ++i) server_.write("big/D" + std::to_string(i / 100) + "/F" + std::to_string(i) + ".TXT", "x");
    ASSERT_EQ(index("disc big BIG.DBF").status, 0);  // a complete table, to be replaced
    ASSERT_EQ(index("add B 0 BIG.DBF").status, 0);
    // Killed at a range of moments, while reading the disc or writing the
    // table: the final name always holds a complete table.
    for (int delayMs = 5; delayMs < 200; delayMs += 15) {
        runIn(server_.directory(), "(" + bvxIndex + " disc big BIG.DBF >/dev/null & pid=$!; sleep " +
                                       std::to_string(delayMs / 1000.0) + "; kill -9 $pid; wait $pid)");
        const std::string listed = index("list").output;
        EXPECT_TRUE(listsReady(listed, "BIG.DBF", 4000)) << "killed after " << delayMs << " ms\n" << listed;
    }
}

TEST_F(IndexerEndToEnd, CommandsRefuseWhatIsNotThereAndWriteNothing) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"add D 3 OTHER.DBF", "drive D disc 3 is already in the drive table (DISC0003.DBF)"},
        {"add F 0 DISC0001.DBF", "DISC0001.DBF is already the index table of D: disc 1"},
        {"remove D 7", "no row for D: disc 7"},
        {"reindex E 1", "no row for E: disc 1"},
        {"add d 2", "usage"},
        {"disc /nonexistent X.DBF", "/nonexistent does not exist"},
    };
    const std::string before = index("list").output;
    for (const Case& c : cases) {
        const ProgramResult result = index(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_TRUE(has(result.output, c.message)) << c.arguments << ": " << result.output;
    }
    EXPECT_EQ(index("list").output, before);

    // An index table named with a directory still goes into DISKINFO\.
    ASSERT_EQ(index("disc plain 'disc\\X.DBF'").status, 0);
    EXPECT_TRUE(server_.exists("DISKINFO/X.DBF"));
    EXPECT_FALSE(server_.exists("disc"));
    EXPECT_TRUE(has(index("remove D 1").output, "1 row removed"));
    EXPECT_FALSE(has(index("list").output, "DISC0001.DBF"));
}
