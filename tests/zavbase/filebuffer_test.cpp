// Directory search records: the server's request scan and COPY sources find
// files through them.
#include "zavbase/filebuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/dospath.h"
#include "tests/platform/temp_directory.h"

using namespace platform;

namespace {

// The modification times give node2 and NODE3 a tie at 1000, and a hidden file, a directory and
// another extension are mixed in. initDosFileSystem roots DOS-style paths at the temporary
// directory.
class RequestDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        setModified(dir.write("node2.bvx", "22"), 1000);
        setModified(dir.write("NODE1.BVX", "1"), 2000);
        setModified(dir.write("NODE3.BVX", "333"), 1000);  // same time as node2: by name
        setModified(dir.write(".hidden.bvx", "h"), 500);
        dir.makeDirectory("DIR.BVX");
        setModified(dir.write("OTHER.TXT", "x"), 10);
        initDosFileSystem(dir.path());
    }
    TempDirectory dir;
};

// findFirst and findNext return true when nothing more is found, so the loop runs while they
// return false. Files come oldest first with ties broken by name, names are upper-cased, and the
// sizes sum to 2 + 3 + 1 = 6.
TEST_F(RequestDirectory, FindsOrdinaryFilesOldestFirstUpperCased) {
    FileBuffer buffer;
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (bool nothing = buffer.findFirst("*.BVX"); !nothing; nothing = buffer.findNext()) {
        names.push_back(buffer.name());
        total += buffer.size();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"NODE2.BVX", "NODE3.BVX", "NODE1.BVX"}));
    EXPECT_EQ(total, 6u);
    // Past the last entry the buffer is no longer valid and every further findNext keeps reporting
    // nothing.
    EXPECT_FALSE(buffer.valid());
    EXPECT_TRUE(buffer.findNext());  // stays at the end
}

// A hidden file named outright, a directory, a missing directory, an unknown drive, an unmatched
// extension, a device name and an empty pattern all find nothing. A lower-case pattern still
// matches, and an absolute host path with a wildcard is searched in that directory.
TEST_F(RequestDirectory, HiddenFilesDirectoriesAndBadPathsFindNothing) {
    FileBuffer buffer;
    for (const char* pattern : {".hidden.bvx", "DIR.BVX", "NOSUCH\\*.*", "Q:\\*.*", "*.DOC", "NUL", ""})
        EXPECT_TRUE(buffer.findFirst(pattern)) << pattern;
    EXPECT_FALSE(buffer.findFirst("node1.bvx"));
    EXPECT_EQ(buffer.name(), "NODE1.BVX");
    EXPECT_FALSE(buffer.findFirst(dir.path() + "/oth*.txt"));  // a host directory with the pattern
    EXPECT_EQ(buffer.name(), "OTHER.TXT");
}

// name and size raise with these exact texts in each state that holds no entry: never searched, a
// search that found nothing, and a search run past its end.
TEST(FileBufferRecord, RaisesWithTheExactTextsWhenItHoldsNoEntry) {
    TempDirectory dir;
    dir.write("ONE.BVX", "1");
    initDosFileSystem(dir.path());
    const auto expectRaises = [](const FileBuffer& buffer) {
        try {
            (void)buffer.name();
            ADD_FAILURE() << "name did not raise";
        } catch (const FileBufferError& e) {
            EXPECT_EQ(e.message(), "Attempt to read name from invalid file buffer.");
        }
        try {
            (void)buffer.size();
            ADD_FAILURE() << "size did not raise";
        } catch (const FileBufferError& e) {
            EXPECT_EQ(e.message(), "Attempt to read size from invalid file buffer.");
        }
    };
    FileBuffer fresh;
    expectRaises(fresh);
    FileBuffer noMatch;
    EXPECT_TRUE(noMatch.findFirst("*.XYZ"));
    expectRaises(noMatch);
    FileBuffer pastTheEnd;
    ASSERT_FALSE(pastTheEnd.findFirst("*.BVX"));
    EXPECT_EQ(pastTheEnd.size(), 1u);
    EXPECT_TRUE(pastTheEnd.findNext());
    expectRaises(pastTheEnd);
}

// truncate extends the empty file to 4 GiB + 5 without writing data. size saturates at the 32-bit
// maximum, while fullSize gives the real 64-bit length.
TEST(FileBufferRecord, SizesOf4GiBAndMoreAreClamped) {
    TempDirectory dir;
    const std::string big = dir.write("BIG.ISO", "");
    ASSERT_EQ(::truncate(big.c_str(), (std::int64_t{1} << 32) + 5), 0);  // sparse
    initDosFileSystem(dir.path());
    FileBuffer buffer;
    ASSERT_FALSE(buffer.findFirst("*.ISO"));
    EXPECT_EQ(buffer.size(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.fullSize(), (std::uint64_t{1} << 32) + 5);
}

}  // namespace
