// The indexer's command line: what it accepts, how it normalises it, and a
// table of the mistakes a sysop makes, each refused with a clear message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/index_arguments.h"

namespace {

// Splits on single spaces, so two spaces in a row give an empty word, which lets the tests feed
// empty arguments. "a  b" gives "a", "", "b", while a trailing space, as in "a ", adds no empty
// last word because the loop ends when start reaches the size.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(' ', start);
        result.push_back(line.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

}  // namespace

// The drive letter is upper-cased, the disc number is read as decimal so "007" gives 7, and the
// index file name is upper-cased with any directory part dropped.
TEST(IndexArguments, AcceptsAndNormalisesGoodLines) {
    const IndexerRequest add = parseIndexerArguments(words("add d 2 disc0002"));
    EXPECT_EQ(add.action, IndexerAction::add);
    EXPECT_EQ(add.letter, 'D');
    EXPECT_EQ(add.disc, 2);
    EXPECT_EQ(add.ndxFile, "DISC0002.DBF");

    // "E:" is accepted as the letter E, so a trailing colon after the letter is allowed.
    EXPECT_EQ(parseIndexerArguments(words("drive E: 0 PLAIN_E.DBF")).letter, 'E');  // the old name of add
    EXPECT_EQ(parseIndexerArguments(words("add D 999 DISKINFO\\X.DBF")).ndxFile, "X.DBF");
    EXPECT_EQ(parseIndexerArguments(words("add D 007 X.DBF")).disc, 7);

    const IndexerRequest disc = parseIndexerArguments(words("disc / OTHER/DIR\\ALL.DBF"));
    EXPECT_EQ(disc.directory, "/");
    EXPECT_EQ(disc.ndxFile, "ALL.DBF");  // index tables always go to DISKINFO\ under their own name

    // The refresh switch is accepted in lower case, and its options may follow it in any order
    // shown here.
    const IndexerRequest refresh = parseIndexerArguments(words("/c --max-age 30 --verbose"));
    EXPECT_EQ(refresh.action, IndexerAction::refresh);
    EXPECT_EQ(refresh.maxAgeDays, 30);
    EXPECT_TRUE(refresh.verbose);

    EXPECT_EQ(parseIndexerArguments(words("find doom*.zip")).pattern, "DOOM*.ZIP");
    // A name with no dot gets a trailing one, so "readme" becomes "README.", a pattern for the
    // name with an empty extension.
    EXPECT_EQ(parseIndexerArguments(words("find readme")).pattern, "README.");
    // --help yields the help action even after a command word.
    EXPECT_EQ(parseIndexerArguments(words("list --help")).action, IndexerAction::help);
    EXPECT_EQ(parseIndexerArguments(words("--help")).action, IndexerAction::help);
}

// Each reason only has to appear somewhere in the message, so a case may name the bad value, the
// usage line or the expected form. The disc number must be plain digits in 0-999 with no sign, the
// index file must be an 8.3 DOS name with a 3-letter extension, and device names are refused with
// or without an extension and in lower case. The disc cases look at the host's own /nonexistent
// and /etc/hostname.
TEST(IndexArguments, RefusesEachMistakeWithItsReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, "a command is missing"},
        {{"frob"}, "unknown command frob"},
        {{"list", "--fast"}, "unknown option --fast"},
        {{"add", "D", "3"}, "usage: bvx-index add LETTER DISKNUM NDXFILE"},
        {{"drive", "D", "three", "X.DBF"}, "not \"three\""},
        {{"add", "DE", "4", "X.DBF"}, "not \"DE\""},
        {{"add", "4", "4", "X.DBF"}, "not \"4\""},
        {{"add", "", "4", "X.DBF"}, "one letter A-Z"},
        {{"add", "D", "1000", "X.DBF"}, "not \"1000\""},
        {{"add", "D", "-1", "X.DBF"}, "not \"-1\""},
        {{"add", "D", "+3", "X.DBF"}, "not \"+3\""},
        {{"add", "D", "", "X.DBF"}, "0-999"},
        {{"add", "D", "5", "LONGERNAME.DBF"}, "not \"LONGERNAME.DBF\""},
        {{"add", "D", "5", "X.DBFX"}, "3-letter extension"},
        {{"add", "D", "5", "A B.DBF"}, "not \"A B.DBF\""},
        {{"add", "D", "5", "X."}, "not \"X.\""},
        {{"add", "D", "5", "DISKINFO\\"}, "DOS name"},
        {{"add", "D", "5", "NUL.DBF"}, "DOS device name"},
        {{"add", "D", "5", "com1"}, "DOS device name"},
        {{"remove", "D"}, "usage: bvx-index remove LETTER DISKNUM"},
        {{"reindex", "D", "x"}, "not \"x\""},
        {{"disc", "/nonexistent", "X.DBF"}, "/nonexistent does not exist"},
        {{"disc", "/etc/hostname", "X.DBF"}, "is not a directory"},
        {{"find"}, "usage: bvx-index find NAME"},
        {{"find", "GAMES\\DOOM.ZIP"}, "a file name"},
        {{"/C", "--max-age"}, "needs a number of days"},
        {{"/C", "--max-age", "-2"}, "not \"-2\""},
        {{"/C", "extra"}, "usage: bvx-index /C"},
    };
    // An accepted line is a failure; an exception other than ArgumentError is not caught here and
    // fails the test instead.
    for (const Case& c : cases) {
        try {
            parseIndexerArguments(c.arguments);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.arguments);
        } catch (const ArgumentError& error) {
            EXPECT_NE(error.message().find(c.reason), std::string::npos)
                << ::testing::PrintToString(c.arguments) << ": " << error.message();
        }
    }
}
