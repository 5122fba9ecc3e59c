/*
 * Tests the request note. readRequestProgress parses a note string of records into results, the
 * request's name, joined files and per-file answer states. Each record is a kind letter, a byte
 * count, a newline and that many bytes. A RequestNote appends such records to a file on disc. The
 * cases check that parsing stops at the first record cut short, that wholeLength counts only the
 * whole records, and that noteResult leaves only whole records on disc even when a write fails.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "server/request_note.h"
#include "tests/platform/file_size_limit.h"
#include "server_fixture.h"

// Trace: 'C 4\nSH aC 9\nSH' holds a whole 8-byte record and then one that promises 9 bytes but has
// 2, so results stop at 'SH a' and wholeLength is 8. Records without a kind letter are read as
// results. A U record after an S record for the same file returns its state to none, O gives
// handedOver, and an unknown kind such as Z is skipped by its length.
TEST(RequestProgress, ReadsEveryKindOfRecordAndStopsAtOneCutShort) {
    struct Case {
        std::string note;
        std::vector<std::string> results;
        NotedAnswer::State response;
        std::size_t wholeLength;
    };
    // The 19 bytes are a file name, an inode and a size, separated by spaces.
    const std::string sending = "S 19\nresponse.flg 4711 9";
    const Case cases[] = {
        {"", {}, NotedAnswer::State::none, 0},
        {"4\nSH a10\nSHELL b\r\nX", {"SH a", "SHELL b\r\nX"}, NotedAnswer::State::none, 19},  // an earlier version's
        {"C 4\nSH aC 2\nSH", {"SH a", "SH"}, NotedAnswer::State::none, 14},
        {"C 4\nSH a" + sending, {"SH a"}, NotedAnswer::State::sending, 8 + sending.size()},
        {"C 4\nSH a" + sending + "U 12\nresponse.flg", {"SH a"}, NotedAnswer::State::none, 8 + sending.size() + 17},
        {"C 4\nSH aO 12\nresponse.flg", {"SH a"}, NotedAnswer::State::handedOver, 25},
        {"C 4\nSH aC 9\nSH", {"SH a"}, NotedAnswer::State::none, 8},   // cut short
        {"C 4\nSH aC 9", {"SH a"}, NotedAnswer::State::none, 8},
        {"C 4\nSH aZ 1\nzC 1\nb", {"SH a", "b"}, NotedAnswer::State::none, 18},  // a later version's kind
    };
    for (const Case& c : cases) {
        const RequestProgress progress = readRequestProgress(c.note);
        EXPECT_EQ(progress.results, c.results) << c.note;
        const auto response = progress.answers.find("response.flg");
        EXPECT_EQ(response == progress.answers.end() ? NotedAnswer::State::none : response->second.state, c.response)
            << c.note;
        EXPECT_EQ(progress.wholeLength, c.wholeLength) << c.note;
    }
    // An N record gives the request's name and a J record a joined file.
    const RequestProgress progress = readRequestProgress("N 9\nLONG.NAMEJ 5\nA.BVX" + sending);
    EXPECT_EQ(progress.requestName, "LONG.NAME");
    EXPECT_EQ(progress.joinedFiles, std::vector<std::string>{"A.BVX"});
    EXPECT_EQ(progress.answers.at("response.flg").temporary.inode, 4711u);
    EXPECT_EQ(progress.answers.at("response.flg").temporary.size, 9u);
}

// The appended record promises 40 bytes but only 7 follow, so read() ignores it. The next
// noteResult cuts it off first, so 'SHELL b' becomes the second whole result. discard() removes
// the note, so read() then yields nothing.
TEST(RequestNote, ARecordCutShortIsCutOffSoTheNextFollowsWholeOnes) {
    char pattern[] = "/tmp/bvx-note-XXXXXX";
    // mkdtemp makes a fresh directory, so each run writes its own note file.
    const std::string directory = mkdtemp(pattern);
    const RequestNote note(directory + "/00000001.A.BVX.DONE");
    ASSERT_TRUE(note.noteResult("SHELL a").ok());
    std::ofstream(note.hostPath(), std::ios::app) << "C 40\nSHELL b";  // a write the disc cut short
    EXPECT_EQ(note.read().results, std::vector<std::string>{"SHELL a"});
    ASSERT_TRUE(note.noteResult("SHELL b").ok());
    EXPECT_EQ(note.read().results, (std::vector<std::string>{"SHELL a", "SHELL b"}));
    ASSERT_TRUE(note.discard().ok());
    EXPECT_TRUE(note.read().results.empty());
    std::filesystem::remove_all(directory);
}

// Held open for a turn or not, each record is on disc once noted, a record a
// full disc cuts short is cut off at once, and removing a held note removes it.
TEST(RequestNote, HeldOpenOrNotEveryRecordIsWholeOnDiscWhenNoted) {
    char pattern[] = "/tmp/bvx-note-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    // The same steps run once with the note held open for the whole round and once without.
    for (const bool hold : {false, true}) {
        const RequestNote note(directory + "/00000001.A.BVX.DONE");
        const RequestNote::Held held = hold ? note.holdOpen() : RequestNote::Held();
        ASSERT_TRUE(note.noteResult("SHELL a").ok());
        EXPECT_EQ(note.read().results, std::vector<std::string>{"SHELL a"}) << hold;
        const RequestNote copy = note;  // the spool's and the growth's copies write through the same note
        ASSERT_TRUE(copy.noteResult("SHELL b").ok());
        {
            // The file-size limit is set to only 4 bytes past the current size. The 11-byte 'C
            // 7\nSHELL c' record cannot fit, so noteResult reports failure; the limit is lifted
            // when the block ends.
            const FileSizeLimit full(std::filesystem::file_size(note.hostPath()) + 4);
            EXPECT_FALSE(note.noteResult("SHELL c").ok()) << hold;
        }
        // Each 'C 7\n' header plus its 7 bytes makes 11, so 22 means exactly two records: the
        // partial third was cut off.
        EXPECT_EQ(std::filesystem::file_size(note.hostPath()), 22u) << hold;  // two whole records
        ASSERT_TRUE(note.noteResult("SHELL d").ok());
        EXPECT_EQ(note.read().results, (std::vector<std::string>{"SHELL a", "SHELL b", "SHELL d"})) << hold;
        ASSERT_TRUE(note.discard().ok());
        // After discard the note file no longer exists, held open or not.
        EXPECT_FALSE(std::filesystem::exists(note.hostPath())) << hold;
    }
    std::filesystem::remove_all(directory);
}
