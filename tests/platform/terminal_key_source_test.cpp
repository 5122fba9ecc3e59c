#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console_handover.h"
#include "platform/key_codes.h"
#include "platform/terminal_key_source.h"

namespace {

// Bytes a terminal sent, waiting in a pipe the key source reads.
class PipedKeys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
    void TearDown() override {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int fds_[2] = {-1, -1};
};

// Keys that waited unread during a long turn are seen at the first look:
// a lone Esc included (it is not held back for one more pass).
TEST_F(PipedKeys, FirstLookSeesWhatWaited) {
    platform::TerminalKeySource keys(fds_[0]);
    struct Case {
        std::string bytes;
        int key;
    } cases[] = {{"\x1b", platform::KeyEsc}, {"\x1b[A", platform::KeyUp}, {"\x1bx", platform::altKey('x')},
                 {"\x03", platform::KeyCtrlC}, {"y", 'y'}};
    for (const Case& c : cases) {
        type(c.bytes);
        EXPECT_EQ(keys.peekKey(), c.key) << c.bytes;
        EXPECT_EQ(keys.readKey(), c.key) << c.bytes;
        EXPECT_EQ(keys.peekKey(), 0) << c.bytes;
    }
}

// A stop request ends a wait for a key that will not come.
TEST_F(PipedKeys, StopRequestEndsTheWait) {
    auto waitWhileStopping = [this] {
        platform::TerminalKeySource keys(fds_[0]);
        platform::requestStop();
        keys.waitForKey(60000);
        std::exit(keys.readKey() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(waitWhileStopping(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
