/*
 * Checks that a single platform::ResolvedDirectories, kept across a run of filesystem changes,
 * returns for each of six paths exactly what platform::resolvedHostPath returns when resolving
 * from scratch. The steps act one after another on the same tree, so each step starts from what
 * the previous one left. Any answer remembered from before a change that no longer matches shows
 * up as a failure, labelled with the step and the path.
 */
#include "platform/resolved_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dospath.h"
#include "temp_directory.h"

namespace {

// A remembered resolution gives what resolving anew gives, whatever happened
// to the path since: links moved (a disc change), a directory replaced by a
// link or by another directory, removed, or made later.
TEST(ResolvedDirectories, GiveWhatResolvingAnewGivesAfterEveryChange) {
    TempDirectory tree;
    tree.makeDirectory("nodes/n1");
    tree.makeDirectory("discs/one");
    tree.makeDirectory("discs/two");
    tree.makeDirectory("server/CTL");
    // The drive link starts out pointing at discs/one, and the second step moves it to discs/two.
    std::filesystem::create_directory_symlink(tree / "discs/one", tree / "cd");
    namespace fs = std::filesystem;
    const struct {
        const char* change;
        std::function<void()> make;
    } steps[] = {
        {"as laid out", [] {}},
        {"the drive's link moved to another disc",
         [&] {
             fs::remove(tree / "cd");
             fs::create_directory_symlink(tree / "discs/two", tree / "cd");
         }},
        {"the node's directory replaced by a link into the server's",
         [&] {
             fs::remove(tree / "nodes/n1");
             fs::create_directory_symlink(tree / "server/CTL", tree / "nodes/n1");
         }},
        {"the link replaced by a directory again",
         [&] {
             fs::remove(tree / "nodes/n1");
             fs::create_directory(tree / "nodes/n1");
         }},
        {"a directory on the way replaced by a link",
         [&] {
             // From here on, nodes is a link to elsewhere, so later paths through nodes resolve
             // through that link.
             fs::rename(tree / "nodes", tree / "elsewhere");
             fs::create_directory_symlink(tree / "elsewhere", tree / "nodes");
         }},
        {"the node's directory removed", [&] { fs::remove(tree / "elsewhere/n1"); }},
        {"made again", [&] { fs::create_directory(tree / "elsewhere/n1"); }},
    };
    // One object serves every step on purpose, so its answers from earlier steps are what get
    // checked.
    platform::ResolvedDirectories resolved;
    for (const auto& step : steps) {
        step.make();
        // These cover a plain directory, a link, a link with a trailing slash, a path through
        // "..", a child that does not exist and the parent directory.
        for (const std::string& path : {tree / "nodes/n1", tree / "cd", tree / "cd/", tree / "nodes/../cd",
                                       tree / "nodes/n1/missing", tree / "nodes"})
            EXPECT_EQ(resolved.resolved(path), platform::resolvedHostPath(path)) << step.change << ": " << path;
    }
}

}  // namespace
