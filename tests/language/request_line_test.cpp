/*
 * Runs parseRequestLine over a table of lines and compares the key, value and chained flag it
 * returns. The cases fix these rules: a leading '+' marks a chained line, and blanks around the
 * parts are dropped. The key is upper-cased, while the value keeps its case and inner spaces. A
 * tab does not split the key from the value, so "COPY\tE:\A.ZIP" stays one key.
 */
#include <gtest/gtest.h>

#include "language/request_line.h"

struct LineCase {
    const char* line;
    const char* key;
    const char* value;
    bool chained;
};

class ParseRequestLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseRequestLine, GivesKeyValueAndChainedFlag) {
    const LineCase& c = GetParam();
    const RequestLine parsed = parseRequestLine(c.line);
    EXPECT_EQ(parsed.key, c.key);
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.chained, c.chained);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRequestLine,
    ::testing::Values(LineCase{"  +  copy  E:\\A.ZIP  ", "COPY", "E:\\A.ZIP", true},
                      LineCase{"COPY", "COPY", "", false},
                      LineCase{"SHELL   ", "SHELL", "", false},
                      LineCase{"", "", "", false},
                      LineCase{"COPY\tE:\\A.ZIP", "COPY\tE:\\A.ZIP", "", false},
                      LineCase{"COPY\tE:\\A.ZIP C:\\", "COPY\tE:\\A.ZIP", "C:\\", false},
                      LineCase{"shell echo Mixed  Case", "SHELL", "echo Mixed  Case", false},
                      LineCase{"+", "", "", true},
                      LineCase{"FOO BAR", "FOO", "BAR", false}));
