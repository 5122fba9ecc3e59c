// What the system tells of a file someone may still be writing: open
// writers, its stamp, and the watch's reports.
#include "platform/file_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/directory_watch.h"
#include "platform/dirsearch.h"
#include "platform/file_descriptor.h"
#include "temp_directory.h"

TEST(FileWriters, AnOpenWriterIsSeenAndTheStampFollowsTheFile) {
    TempDirectory dir;
    const std::string file = dir.write("NODE1.BVX", "SHELL one\r\n");
    // openWriters reports whether the file is open for writing. The descriptor below is such a
    // writer, and closing it at the end of the block clears the report.
    EXPECT_EQ(platform::openWriters(file), platform::Writers::none);
    const auto before = platform::stampOf(file);
    ASSERT_TRUE(before.has_value());
    {
        const platform::FileDescriptor writer(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        EXPECT_EQ(platform::openWriters(file), platform::Writers::some);
        ASSERT_TRUE(writer.writeAll("SHELL two\r\n"));
    }
    EXPECT_EQ(platform::openWriters(file), platform::Writers::none);
    const auto after = platform::stampOf(file);
    ASSERT_TRUE(after.has_value());
    // The stamp must change when the file grows; each line is 11 bytes with CR LF, so two give 22.
    EXPECT_FALSE(*after == *before);
    EXPECT_EQ(after->size, 22u);
    EXPECT_EQ(platform::stampOf(dir / "GONE.BVX"), std::nullopt);
    EXPECT_EQ(platform::networkFileSystemOf(dir.path()), "");  // a temporary directory lies on this machine
}

TEST(DirectoryWatch, KnowsFilesFromTheirArrivalOn) {
    TempDirectory dir;
    dir.write("BEFORE.BVX", "SHELL one\r\n");
    platform::DirectoryWatch watch;
    // Only names the filter accepts are tracked; the DOS wildcard *.BVX keeps NOTES.TXT out.
    ASSERT_TRUE(watch.start(dir.path(), [](std::string_view name) { return platform::dosWildcardMatch("*.BVX", name); }).ok());

    dir.write("PLACE.BVX", "SHELL one\r\n");  // written in place, closed
    dir.write("NOTES.TXT", "x");
    dir.write("CAREFUL.TMP", "SHELL one\r\n");
    std::filesystem::rename(dir / "CAREFUL.TMP", dir / "CAREFUL.BVX");
    const platform::FileDescriptor open(::open((dir / "OPEN.BVX").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(open.writeAll("SHELL"));
    std::ofstream(dir / "BEFORE.BVX", std::ios::app) << "SHELL two\r\n";
    // The number passed to collect is recorded as lastChange for each file that changed since the
    // last call.
    watch.collect(7);

    // Only activity after start makes an entry, so the append to BEFORE.BVX adds none.
    EXPECT_EQ(watch.activityOf("BEFORE.BVX"), nullptr);  // there before the watch
    EXPECT_EQ(watch.activityOf("NOTES.TXT"), nullptr);
    const platform::FileActivity* place = watch.activityOf("PLACE.BVX");
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->openForWriting);
    EXPECT_FALSE(place->movedIn);
    EXPECT_EQ(place->lastChange, 7);
    const platform::FileActivity* careful = watch.activityOf("CAREFUL.BVX");
    ASSERT_NE(careful, nullptr);
    EXPECT_TRUE(careful->movedIn);
    const platform::FileActivity* writing = watch.activityOf("OPEN.BVX");
    ASSERT_NE(writing, nullptr);
    // OPEN.BVX is still held open through the descriptor, so it is reported as open for writing.
    EXPECT_TRUE(writing->openForWriting);

    std::ofstream(dir / "CAREFUL.BVX", std::ios::app) << "SHELL two\r\n";  // changed after it arrived
    std::filesystem::rename(dir / "PLACE.BVX", dir / "TAKEN");
    watch.collect(9);
    // A write after a file arrived by rename clears movedIn and moves lastChange on to 9. Renaming
    // PLACE.BVX to a name the filter rejects drops its entry.
    EXPECT_FALSE(watch.activityOf("CAREFUL.BVX")->movedIn);
    EXPECT_EQ(watch.activityOf("CAREFUL.BVX")->lastChange, 9);
    EXPECT_EQ(watch.activityOf("PLACE.BVX"), nullptr);
    EXPECT_EQ(watch.overflows(), 0);
}
