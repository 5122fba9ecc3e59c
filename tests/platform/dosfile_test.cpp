/*
 * Tests the DOS-style file helpers, which resolve names against the directory given to
 * initDosFileSystem. It covers splitting and writing CR LF text, and matching names regardless of
 * case. It also covers renames and new files that never replace an existing one, and flag files
 * written through a temporary name.
 */
#include "platform/dosfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "platform/dospath.h"
#include "temp_directory.h"

using namespace platform;

namespace {

class DosFiles : public ::testing::Test {
protected:
    // Each test resolves its names against its own temporary directory.
    void SetUp() override { initDosFileSystem(dir.path()); }
    TempDirectory dir;
};

// A lone CR inside a line is kept, and an empty line between two CR LFs stays. A trailing 0x1A
// byte after the last line is dropped, and empty text gives no lines.
TEST(DosText, SplitsLinesDroppingTheCarriageReturnBeforeEachLineFeed) {
    using Lines = std::vector<std::string>;
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"COMPATH F:\\NODE1\r\nBPS 14400\r\n", {"COMPATH F:\\NODE1", "BPS 14400"}},
        {"unix\nlines", {"unix", "lines"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"cr in\rthe middle\r\n", {"cr in\rthe middle"}},
        {"last line\r\n\x1a", {"last line"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(dosTextToLines(c.text), c.lines) << c.text;
}

// Names match regardless of case, so a file written as RESPONSE.TMP is read back as response.tmp.
// Raw bytes keep LF and NUL as they are. A missing file or directory gives a false result.
TEST_F(DosFiles, TextFilesAreWrittenWithCrLfAndReadBackAsLines) {
    ASSERT_TRUE(writeTextFile("RESPONSE.TMP", "COPY ok\nDONE\n"));
    EXPECT_EQ(fileContents(dir / "RESPONSE.TMP"), "COPY ok\r\nDONE\r\n");
    EXPECT_EQ(readTextLines("response.tmp"), (std::vector<std::string>{"COPY ok", "DONE"}));
    ASSERT_TRUE(writeFileBytes("raw.bin", std::string("a\nb\0c", 5)));
    EXPECT_EQ(readFileBytes("RAW.BIN"), std::string("a\nb\0c", 5));
    EXPECT_FALSE(readFileBytes("MISSING.TXT"));
    EXPECT_FALSE(writeFileBytes("NOSUCHDIR\\X.TXT", "x"));
}

// An existing destination, even one named in another case, gives alreadyExists and leaves both
// files as they were. A missing source gives notFound.
TEST_F(DosFiles, RenameNeverReplacesAnExistingFile) {
    dir.write("response.tmp", "new");
    dir.write("RESPONSE.FLG", "old");
    EXPECT_EQ(renameWithoutReplacing("RESPONSE.TMP", "response.flg").code(), StatusCode::alreadyExists);
    EXPECT_EQ(fileContents(dir / "response.tmp"), "new");
    EXPECT_EQ(fileContents(dir / "RESPONSE.FLG"), "old");

    ASSERT_TRUE(removeFile("Response.Flg"));
    EXPECT_TRUE(renameWithoutReplacing("RESPONSE.TMP", "response.flg").ok());
    EXPECT_EQ(fileContents(dir / "response.flg"), "new");
    EXPECT_FALSE(pathExists(dir / "response.tmp"));
    EXPECT_EQ(renameWithoutReplacing("MISSING.TMP", "OTHER.FLG").code(), StatusCode::notFound);
}

// With the directory missing nothing can be written. With replace, a newer flag overwrites the
// older one. With keep, an uncollected flag stays and flagNotCollected is returned. Neither
// temporary is left behind.
TEST_F(DosFiles, FlagFilesAppearWholeAndAnUncollectedOneIsKeptUnlessReplacing) {
    EXPECT_EQ(writeFlagFile("NODE\\event.tmp", "NODE\\event.flg", "1", OlderFlag::replace), FlagWrite::cannotWrite);
    dir.makeDirectory("NODE");
    EXPECT_EQ(writeFlagFile("NODE\\event.tmp", "NODE\\event.flg", "1", OlderFlag::replace), FlagWrite::written);
    EXPECT_EQ(writeFlagFile("NODE\\event.tmp", "NODE\\event.flg", "2", OlderFlag::replace), FlagWrite::written);
    EXPECT_EQ(fileContents(dir / "NODE/event.flg"), "2");

    EXPECT_EQ(writeFlagFile("NODE\\response.tmp", "NODE\\response.flg", "A", OlderFlag::keep), FlagWrite::written);
    EXPECT_EQ(writeFlagFile("NODE\\response.tmp", "NODE\\response.flg", "B", OlderFlag::keep),
              FlagWrite::flagNotCollected);
    EXPECT_EQ(fileContents(dir / "NODE/response.flg"), "A");
    EXPECT_FALSE(pathExists(dir / "NODE/response.tmp"));  // the caller keeps what waits
    EXPECT_FALSE(pathExists(dir / "NODE/event.tmp"));
}

// A leftover regular temporary is overwritten. A link in the temporary's place gives
// temporaryInTheWay, with its target untouched and no flag made.
TEST_F(DosFiles, AStaleTemporaryOfOursIsReplacedAndAnythingElseIsNeverFollowed) {
    dir.makeDirectory("NODE");
    dir.write("NODE/response.tmp", "cut short");  // left by a server that was killed
    EXPECT_EQ(writeFlagFile("NODE\\response.tmp", "NODE\\response.flg", "A", OlderFlag::keep), FlagWrite::written);
    EXPECT_EQ(fileContents(dir / "NODE/response.flg"), "A");

    const std::string victim = dir.write("victim.txt", "precious");
    std::filesystem::create_symlink(victim, dir / "NODE/startdl.tmp");
    EXPECT_EQ(writeFlagFile("NODE\\startdl.tmp", "NODE\\startdl.flg", "B", OlderFlag::keep),
              FlagWrite::temporaryInTheWay);
    EXPECT_EQ(fileContents(victim), "precious");
    EXPECT_FALSE(pathExists(dir / "NODE/startdl.flg"));

    // createNewFile treats a link at the name as an existing file instead of writing through it.
    std::filesystem::create_symlink(victim, dir / "NODE/EVENT.BVX");
    EXPECT_EQ(createNewFile("NODE\\EVENT.BVX", "x"), NewFile::exists);
    EXPECT_EQ(fileContents(victim), "precious");
}

// createNewFile refuses any existing name regardless of case, and fails when the directory is
// missing.
TEST_F(DosFiles, NewFilesNeverReplaceOneThatExists) {
    EXPECT_TRUE(createEmptyFile("NOSERVER.FLG"));
    EXPECT_EQ(fileContents(dir / "NOSERVER.FLG"), "");
    EXPECT_EQ(createNewFile("EVENT.BVX", "SHELL X\r\n"), NewFile::created);
    EXPECT_EQ(createNewFile("event.bvx", "other"), NewFile::exists);
    EXPECT_EQ(fileContents(dir / "EVENT.BVX"), "SHELL X\r\n");
    EXPECT_EQ(createNewFile("NOSUCHDIR\\X.BVX", "x"), NewFile::failed);

    // Placed whole: written beside it under a hidden name, renamed in, nothing left behind.
    EXPECT_EQ(placeNewFile("PLACED.BVX", "SHELL Y\r\n"), NewFile::created);
    EXPECT_EQ(placeNewFile("placed.bvx", "other"), NewFile::exists);
    EXPECT_EQ(placeNewFile("event.bvx", "other"), NewFile::exists);
    EXPECT_EQ(fileContents(dir / "PLACED.BVX"), "SHELL Y\r\n");
    EXPECT_EQ(placeNewFile("NOSUCHDIR\\X.BVX", "x"), NewFile::failed);
    // The listing shows that placeNewFile left no hidden file behind, even after its refusals.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT.BVX", "NOSERVER.FLG", "PLACED.BVX"}));
}

}  // namespace
