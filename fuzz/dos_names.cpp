// Turns arbitrary DOS names into host paths through a fixed drive map and
// checks that no name that goes through a drive resolves outside that
// drive's root: "..", separators of either kind, device names and odd bytes
// included. Host paths (a leading '/') are the sysop's business and only
// need not crash. Input: the DOS name; its first byte picks the form.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dospath.h"

namespace {

struct Tree {
    std::string root;
    Tree() {
        char pattern[] = "/tmp/bvx-fuzz-names-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* folder : {"/c/srv", "/d/GAMES", "/e"}) std::system(("mkdir -p " + root + folder).c_str());
        std::ofstream(root + "/c/srv/drives.cfg") << "C: " << root << "/c\nD: " << root << "/d\nE: " << root << "/e\n";
        platform::initDosFileSystem(root + "/c/srv");
    }
};

bool within(const std::string& path, const std::string& folder) {
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Tree tree;
    if (size == 0) return 0;
    std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (name.find('\0') != std::string::npos) return 0;  // no C string carries one
    switch (data[0] % 4) {
    case 0: name = "D:" + name; break;
    case 1: name = "d:\\" + name; break;
    case 2: name = "\\" + name; break;  // the current drive, C:
    default: break;                      // relative to the server directory, or a host path
    }
    const std::string path = platform::hostPath(name);
    if (name.front() == '/') return 0;
    if (path == "/dev/null" || path.starts_with("/dev/null/")) return 0;  // NUL, or an unmapped drive
    const bool onD = name.size() >= 2 && name[1] == ':' && (name[0] == 'D' || name[0] == 'd');
    const bool onOther = name.size() >= 2 && name[1] == ':' && !onD;
    const std::string root = tree.root + (onD ? "/d" : "/c");
    if (!onOther && !within(path, root)) std::abort();
    if (onOther && !within(path, tree.root)) std::abort();
    return 0;
}
