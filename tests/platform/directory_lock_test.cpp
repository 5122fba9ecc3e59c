// One server per directory: the lock and its probe, against the POSIX locks
// that Samba takes for its clients, and a lock file that goes away.
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../helpers/posix_lock_holder.h"
#include "temp_directory.h"

namespace {

// True when part occurs anywhere in text.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The lock file starts with pid, host and started lines. A second taker is refused with busy and a
// reason naming that holder, and lockHolder reads the same pid and host back.
TEST(DirectoryLock, TheHolderIsNamedByHostProcessAndStartAndASecondTakerIsRefused) {
    TempDirectory dir;
    platform::DirectoryLock first;
    ASSERT_TRUE(first.take(dir / "CTL", dir / "CTL/SERVER.LCK").ok());
    const std::string pid = std::to_string(::getpid());
    // The buffer starts zeroed and gethostname is given one byte less, so the name stays
    // terminated even if cut.
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    const std::string written = fileContents(dir / "CTL/SERVER.LCK");
    EXPECT_TRUE(written.starts_with("pid=" + pid + "\nhost=" + host + "\nstarted=")) << written;

    // Even within the same process a second DirectoryLock is refused, and held() stays false after
    // the refusal.
    platform::DirectoryLock second;
    const Status refused = second.take(dir / "CTL", dir / "CTL/SERVER.LCK");
    EXPECT_EQ(refused.code(), StatusCode::busy);
    EXPECT_TRUE(has(refused.reason(), "locked by process " + pid + " on host " + std::string(host) + ", started "))
        << refused.reason();
    EXPECT_FALSE(second.held());

    const auto holder = platform::lockHolder(dir / "CTL/SERVER.LCK");
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE(holder->has_value());
    EXPECT_EQ((*holder)->pid, ::getpid());
    EXPECT_EQ((*holder)->host, host);
}

// A POSIX lock on the file refuses the server. The reason quotes the pid, host and start time
// written in the file, not this process's.
TEST(DirectoryLock, APosixLockOnTheFileKeepsTheServerOut) {
    TempDirectory dir;
    dir.write("CTL/SERVER.LCK", "pid=4242\nhost=bbs2\nstarted=2026-12-13 10:00:00\n");
    const PosixLockHolder smbd(dir / "CTL/SERVER.LCK");
    ASSERT_TRUE(smbd.locked());

    platform::DirectoryLock lock;
    const Status refused = lock.take(dir / "CTL", dir / "CTL/SERVER.LCK");
    EXPECT_EQ(refused.code(), StatusCode::busy);
    EXPECT_TRUE(has(refused.reason(), "locked by process 4242 on host bbs2, started 2026-12-13 10:00:00"))
        << refused.reason();
    const auto holder = platform::lockHolder(dir / "CTL/SERVER.LCK");
    ASSERT_TRUE(holder.ok() && holder->has_value());
    EXPECT_EQ((*holder)->describe(), "process 4242 on host bbs2, started 2026-12-13 10:00:00");
}

TEST(DirectoryLock, TheProbeSaysFreeOnlyWhenItKnowsAndNeverMakesTheFile) {
    TempDirectory dir;
    // With no file the probe answers ok with no holder, and creates neither the file nor CTL.
    const auto missing = platform::lockHolder(dir / "CTL/SERVER.LCK");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "CTL"));

    // An unlocked file is free whatever it contains.
    dir.write("CTL/SERVER.LCK", "pid=1\n");  // left by a server that ended
    const auto free = platform::lockHolder(dir / "CTL/SERVER.LCK");
    ASSERT_TRUE(free.ok());
    EXPECT_FALSE(free->has_value());

    // A directory in the file's place gives an error rather than free or held.
    dir.makeDirectory("OTHER/SERVER.LCK");  // cannot be opened for writing: no answer, and not "held"
    const auto unknown = platform::lockHolder(dir / "OTHER/SERVER.LCK");
    EXPECT_FALSE(unknown.ok());
}

TEST(DirectoryLock, ARemovedLockFileIsMadeAndLockedAgainAndAReplacementHeldByAnotherIsLost) {
    TempDirectory dir;
    platform::DirectoryLock lock;
    ASSERT_TRUE(lock.take(dir / "CTL", dir / "CTL/SERVER.LCK").ok());
    // relockIfReplaced returns false while the locked file is still in place.
    auto unchanged = lock.relockIfReplaced();
    ASSERT_TRUE(unchanged.ok());
    EXPECT_FALSE(*unchanged);

    // After all of CTL is removed, the relock remakes the file with this process's lines and locks
    // it again, so a new taker is still refused.
    std::filesystem::remove_all(dir / "CTL");  // a node deleted it through the share
    auto relocked = lock.relockIfReplaced();
    ASSERT_TRUE(relocked.ok());
    EXPECT_TRUE(*relocked);
    EXPECT_TRUE(has(fileContents(dir / "CTL/SERVER.LCK"), "pid=" + std::to_string(::getpid())));
    platform::DirectoryLock second;
    EXPECT_EQ(second.take(dir / "CTL", dir / "CTL/SERVER.LCK").code(), StatusCode::busy);

    // Replaced by a file another server locked first.
    dir.write("CTL/NEW.LCK", "pid=4242\nhost=bbs2\n");
    const PosixLockHolder other(dir / "CTL/NEW.LCK");
    ASSERT_TRUE(other.locked());
    std::filesystem::rename(dir / "CTL/NEW.LCK", dir / "CTL/SERVER.LCK");
    const auto lost = lock.relockIfReplaced();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.status().code(), StatusCode::busy);
    EXPECT_TRUE(has(lost.status().reason(), "process 4242 on host bbs2")) << lost.status().reason();
}
