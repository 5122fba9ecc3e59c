/*
 * Checks parseServerSettings on server.cfg text: defaults where a name is absent, names and yes/no
 * words in any case, trailing comments and CRLF line ends, and one problem per unusable line that
 * names its line number and leaves that setting at its default.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

TEST(ServerSettings, MissingValuesKeepTheDefaults) {
    // Comment and blank lines alone give no problems.
    const ServerSettings settings = parseServerSettings("# nothing set\n\n");
    EXPECT_EQ(settings.xdiskTimeoutSeconds, 300);
    EXPECT_EQ(settings.answerHoldHours, 24);
    EXPECT_TRUE(settings.nodeShell);
    EXPECT_TRUE(settings.nodeSpawn);
    EXPECT_TRUE(settings.nodeHostPaths);
    EXPECT_EQ(settings.requestSettleSeconds, 1);
    EXPECT_TRUE(settings.problems.empty());
}

TEST(ServerSettings, ReadsEachSettingInAnyCaseWithComments) {
    const ServerSettings settings = parseServerSettings(
        "xdisk_timeout = 0\r\nANSWER_HOLD_HOURS=2  # short\nNODE_SHELL = no\nNode_Spawn = OFF\nNODE_HOST_PATHS = n\nrequest_settle = 2.5\n");
    EXPECT_EQ(settings.xdiskTimeoutSeconds, 0);
    EXPECT_EQ(settings.answerHoldHours, 2);
    EXPECT_FALSE(settings.nodeShell);
    EXPECT_FALSE(settings.nodeSpawn);
    EXPECT_FALSE(settings.nodeHostPaths);
    EXPECT_EQ(settings.requestSettleSeconds, 2.5);
    EXPECT_TRUE(settings.problems.empty());
}

TEST(ServerSettings, EachUnusableLineIsAProblemNamingItsNumber) {
    struct Case {
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"XDISK_TIMEOUT = -1", "server.cfg line 2: XDISK_TIMEOUT takes seconds, 0 to 86400"},
        {"XDISK_TIMEOUT = 5 minutes", "server.cfg line 2: XDISK_TIMEOUT takes seconds, 0 to 86400"},
        {"ANSWER_HOLD_HOURS = ", "server.cfg line 2: ANSWER_HOLD_HOURS takes hours, 0 to 8760"},
        {"REQUEST_SETTLE = -0.5", "server.cfg line 2: REQUEST_SETTLE takes seconds, 0 to 3600"},
        {"REQUEST_SETTLE = 1s", "server.cfg line 2: REQUEST_SETTLE takes seconds, 0 to 3600"},
        {"REQUEST_SETTLE = nan", "server.cfg line 2: REQUEST_SETTLE takes seconds, 0 to 3600"},
        {"NODE_SHELL = maybe", "server.cfg line 2: NODE_SHELL takes YES or NO"},
        {"NODE_SHEL = NO", "server.cfg line 2: unknown setting NODE_SHEL"},
        {"NODE_SHELL NO", "server.cfg line 2: expected NAME = value"},
    };
    for (const Case& c : cases) {
        const ServerSettings settings = parseServerSettings(std::string("# first\n") + c.line + "\n");
        ASSERT_EQ(settings.problems.size(), 1u) << c.line;
        EXPECT_EQ(settings.problems[0], c.problem);
        // The timeout and the node-shell switch keep their defaults whatever the bad line was.
        EXPECT_EQ(settings.xdiskTimeoutSeconds, 300) << c.line;
        EXPECT_TRUE(settings.nodeShell) << c.line;
    }
}
