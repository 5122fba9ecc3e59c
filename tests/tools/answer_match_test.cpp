// Telling a request's own response from the answers to other requests.
#include <gtest/gtest.h>

#include "tools/answer_match.h"

namespace {

// Builds a response text with the server banner, the "Commands Executed For:" line naming the
// request before " - " and a time, then the executed commands, all CRLF-separated.
std::string response(const std::string& requestName, const std::string& commands) {
    return "Brevix/2 LAN server on host\r\nBrevix/2 LAN Server Response File\r\nnotice\r\nCommands Executed For: " +
           requestName + " - 12/13/26 10:00:00\r\n" + commands;
}

// Only the COPY line is expected in the response; its leading blanks, '+' marker, lower-case verb
// and trailing blanks must not stop it matching the response's "COPY E:\UTIL\A.EXE F:\NODE5\".
const std::vector<std::string> copyRequest = {"COMPATH F:\\NODE5", "BPS 28800", "  +  copy  E:\\UTIL\\A.EXE F:\\NODE5\\  "};

}  // namespace

// The request name is compared without regard to case, while a command must match in full up to
// the tab before its size or the CR before an error line. Extra lines before the listed commands
// are allowed, but the listed commands must appear in the same order.
TEST(AnswerMatch, ARequestsResponseNamesItAndListsItsCommandsInOrder) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        bool answers;
    };
    const std::vector<Case> cases = {
        {"its copy with the size", response("NODE5.BVX", "COPY E:\\UTIL\\A.EXE F:\\NODE5\\\t2k (NDX)\r\n"), copyRequest, true},
        {"its copy failed", response("node5.bvx", "COPY E:\\UTIL\\A.EXE F:\\NODE5\\\r\r\nERROR: Invalid filename.\r\n"),
         copyRequest, true},
        {"another request's name", response("NODE4.BVX", "COPY E:\\UTIL\\A.EXE F:\\NODE5\\\t2k\r\n"), copyRequest, false},
        {"the same name, another command", response("NODE5.BVX", "COPY E:\\UTIL\\B.EXE F:\\NODE5\\\t2k\r\n"), copyRequest, false},
        {"the same name, a longer source", response("NODE5.BVX", "COPY E:\\UTIL\\A.EXE F:\\NODE5\\X\t2k\r\n"), copyRequest, false},
        {"no name at all", "Brevix/2 LAN Server Response File\r\n", copyRequest, false},
        {"commands out of order", response("NODE5.BVX", "SPAWN B\r\nSHELL A\r\n"), {"SHELL A", "SPAWN B"}, false},
        {"commands in order, an error between", response("NODE5.BVX", "SHELL A\r\r\nERROR: exit status 1\r\nSPAWN B\r\n"),
         {"SHELL A", "SPAWN B"}, true},
        {"a second file of the name added commands", response("NODE5.BVX", "SHELL EARLIER\r\nSHELL A\r\n"), {"SHELL A"}, true},
        // CHECKFILES that finds nothing, or EVENT, ends the request: what follows need not be listed.
        {"the rest after CHECKFILES skipped", response("NODE5.BVX", "SHELL A\r\n"), {"SHELL A", "CHECKFILES X.TXT", "SHELL B"}, true},
        {"EVENT keeps the rest", response("NODE5.BVX", "SHELL A\r\n"), {"SHELL A", "EVENT 10:00", "SHELL B"}, true},
        {"lines without a value make nothing", response("NODE5.BVX", "SHELL A\r\n"), {"COPY", "SHELL A", "SPAWN   "}, true},
    };
    // Each case passes the same request name, NODE5.BVX, so only the response text and the request
    // lines vary.
    for (const Case& c : cases) EXPECT_EQ(answersRequest(c.text, "NODE5.BVX", c.lines), c.answers) << c.what;
}

// A " - " inside the name does not cut it short, and a text without the "Commands Executed For:"
// line gives no name at all.
TEST(AnswerMatch, ResponseNamesTheRequestBeforeItsTime) {
    EXPECT_EQ(answeredRequestName(response("NODE5.BVX", "")), "NODE5.BVX");
    EXPECT_EQ(answeredRequestName(response("A - B.BVX", "")), "A - B.BVX");
    EXPECT_EQ(answeredRequestName("no such line\r\n"), std::nullopt);
}
