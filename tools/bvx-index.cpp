// bvx-index: the companion indexer, run in the server directory (and by the
// server at start-up as KVT_DOS.EXE /C). bvx-index --help lists its commands.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/dospath.h"
#include "tools/indexer_commands.h"

int main(int argc, char** argv) {
    const std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    platform::initDosFileSystem(cwd ? cwd.get() : ".");
    try {
        return runIndexerCommand(parseIndexerArguments(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const ArgumentError& error) {
        std::fprintf(stderr, "bvx-index: %s\n", error.message().c_str());
        return indexerBadArguments;
    } catch (const MessageError& error) {
        std::fprintf(stderr, "bvx-index: %s\n", error.message().c_str());
        return indexerFailed;
    }
}
