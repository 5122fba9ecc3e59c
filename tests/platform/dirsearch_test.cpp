/*
 * Checks dosWildcardMatch against pairs of pattern and name, with case ignored.
 */
#include "platform/dirsearch.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// '?' matches one character or none, so NODE?.BVX fits NODE.BVX but ?.TXT does not fit AB.TXT.
// '*.' fits only names without a dot, and a pattern with no dot misses a name with an extension. A
// '*' inside a name is matched as an ordinary character.
TEST(DosWildcards, MatchNamesAndExtensionsIgnoringCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.BVX", "NODE1.BVX", true},    {"*.BVX", "node1.bvx", true},     {"*.BVX", "NODE1.BVXX", false},
        {"*.BVX", "NODE1", false},       {"*.*", "README", true},           {"*.*", "A.B.C", true},
        {"*", "ANYTHING.AT.ALL", true},  {"*.", "README", true},            {"*.", "README.TXT", false},
        {"NODE?.BVX", "NODE7.BVX", true}, {"NODE?.BVX", "NODE.BVX", true},  {"NODE?.BVX", "NODE12.BVX", false},
        {"?.TXT", "AB.TXT", false},      {"DOOM.ZIP", "doom.zip", true},    {"DOOM.ZIP", "DOOM.ZIPX", false},
        {"D*M.Z?P", "DOOM.ZIP", true},   {"*.TAR.GZ", "X.TAR.GZ", true},    {"A*", "BA", false},
        {"*1*.BVX", "NODE12.BVX", true}, {"NODE1", "NODE1.BVX", false},
        {"*", "*\n", true},              {"*.*", "A*B.TXT", true},          {"*X", "*AX", true},  // '*' in host names
    };
    for (const auto& c : cases)
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

}  // namespace
