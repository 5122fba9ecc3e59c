/*
 * Tests copyHostFile, which copies one host file onto a destination path. It reports the bytes
 * copied through its last argument and any failure as a Status naming the file at fault. The umask
 * is fixed around each copy because the copy's permission bits are compared exactly. FileSizeLimit
 * makes writes fail with EFBIG so the failure path can be checked, and namesIn shows that no extra
 * file remains in the destination directory.
 */
#include "platform/filecopy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>

#include "file_size_limit.h"
#include "temp_directory.h"

using namespace platform;

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    // directory_iterator gives no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileCopy, ReplacesTheDestinationWholeWritableAndLeavesNothingElse) {
    TempDirectory dir;
    const std::string source = dir.write("in/NEW.BIN", std::string(300000, 'n'));
    ::chmod(source.c_str(), 0555);  // read-only and runnable, as on a CD-ROM
    const std::string destination = dir.write("out/OLD.BIN", "old");
    const mode_t previousMask = ::umask(022);
    std::uint64_t bytes = 0;
    // With the umask at 022 the expected 0755 does not depend on the mask the tests were started
    // with.
    const Status copied = copyHostFile(source, destination, bytes);
    ::umask(previousMask);

    EXPECT_TRUE(copied.ok()) << copied.toString();
    EXPECT_EQ(bytes, 300000u);
    EXPECT_EQ(fileContents(destination), std::string(300000, 'n'));
    struct stat st;
    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);  // runnable still, and writable
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"OLD.BIN"});
}

TEST(FileCopy, TheCopyKeepsTheSourcesPermissionsPlusTheOwnersWrite) {
    TempDirectory dir;
    const struct {
        mode_t source;
        mode_t copy;
    } cases[] = {{0600, 0600}, {0400, 0600}, {0444, 0644}, {0640, 0640}, {0666, 0644}, {0755, 0755}};
    const mode_t previousMask = ::umask(022);
    for (const auto& c : cases) {
        // Each round rewrites the source and removes the destination so the copy creates it
        // afresh. The source is made 0600 again at the end so the next round can overwrite it.
        const std::string source = dir.write("in/F.BIN", "data");
        ::chmod(source.c_str(), c.source);
        const std::string destination = dir / "out/F.BIN";
        ::unlink(destination.c_str());
        ::mkdir((dir / "out").c_str(), 0755);
        std::uint64_t bytes = 0;
        EXPECT_TRUE(copyHostFile(source, destination, bytes).ok());
        struct stat st;
        ASSERT_EQ(::stat(destination.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.copy) << std::oct << c.source;
        ::chmod(source.c_str(), 0600);
    }
    ::umask(previousMask);
}

TEST(FileCopy, AFailedCopyLeavesTheOldDestinationAndNoPartialFile) {
    TempDirectory dir;
    const std::string source = dir.write("in/NEW.BIN", std::string(200000, 'n'));
    const std::string destination = dir.write("out/OLD.BIN", "old contents");
    std::uint64_t bytes = 0;
    Status copied;
    {
        // The limit covers the whole process and is lifted when the block ends, so the checks
        // below can read freely.
        FileSizeLimit full(100000);
        copied = copyHostFile(source, destination, bytes);
    }
    EXPECT_EQ(copied.systemError(), EFBIG);
    EXPECT_EQ(copied.name(), destination);
    // The copy failed while writing, yet the destination still has its old contents and out holds
    // only OLD.BIN. The data therefore went to a separate file, which was removed.
    EXPECT_EQ(fileContents(destination), "old contents");
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"OLD.BIN"});

    // A new destination is not left behind half written either.
    {
        FileSizeLimit full(100000);
        copied = copyHostFile(source, dir / "out/FRESH.BIN", bytes);
    }
    EXPECT_EQ(copied.systemError(), EFBIG);
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"OLD.BIN"});
}

TEST(FileCopy, ALinkIsReplacedNeverFollowedAndOnlyTheNullDeviceIsWrittenDirectly) {
    TempDirectory dir;
    const std::string source = dir.write("NEW.TXT", "new");
    const std::string target = dir.write("real/TARGET.TXT", "old");
    std::filesystem::create_symlink(target, dir / "LINK.TXT");

    // Links are the caller's to resolve: one left at the destination is replaced itself.
    std::uint64_t bytes = 0;
    // The link at the destination is replaced by a regular file, and the file it pointed to is not
    // touched.
    EXPECT_TRUE(copyHostFile(source, dir / "LINK.TXT", bytes).ok());
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "LINK.TXT"));
    EXPECT_EQ(fileContents(dir / "LINK.TXT"), "new");
    EXPECT_EQ(fileContents(target), "old");

    // /dev/null is written through and stays a character device.
    EXPECT_TRUE(copyHostFile(source, "/dev/null", bytes).ok());
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0666), 0);
    // Neither a FIFO as the destination nor one as the source is waited on.
    const struct {
        std::string source, destination, refused;
    } refusals[] = {{source, dir / "PIPE", dir / "PIPE"}, {dir / "PIPE", dir / "OUT", dir / "PIPE"}};
    for (const auto& r : refusals) {
        // A FIFO on either side is refused with accessDenied and no system error, and the Status
        // names the FIFO.
        const Status copied = copyHostFile(r.source, r.destination, bytes);
        EXPECT_EQ(copied.code(), StatusCode::accessDenied) << r.source;
        EXPECT_EQ(copied.systemError(), 0) << r.source;
        EXPECT_EQ(copied.name(), r.refused) << r.source;
    }
    // The refused FIFO source created no OUT file.
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT"));
}
