// Random COPY lines through the node policy and the copy engine: each input
// is read as a request's COPY text (made of pieces that name the drives,
// the server's own files, links out of the drive map, wildcards, joins and
// quotes, or taken as raw bytes), parsed and planned as the server does;
// when the policy allows the copy, every file it would write must lie where
// nodes may write (else abort before anything is written), and after the
// copy has run, nothing of the server's and, with host paths refused,
// nothing outside the mapped drives may have changed. The first byte picks
// the rules (host paths refused or allowed) and the form of the text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/control_files.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/node_policy.h"
#include "platform/copy_engine.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace {

namespace fs = std::filesystem;

// C: root/c with the server directory root/c/srv and the nodes' F: inside
// it; D: root/d, a disc with a link out; root/out lies outside every drive.
class Tree {
public:
    Tree() {
        char pattern[] = "/tmp/bvx-fuzz-policy-XXXXXX";
        root_ = fs::canonical(mkdtemp(pattern));
        build();
        platform::initDosFileSystem((root_ / "c/srv").string());
        initial_ = snapshot();
        const auto rules = [](bool hostPaths) {
            return NodeRules{false, false, hostPaths, {"CTL", "DISKINFO", "server.cfg", "drives.cfg", "BVX.LOG"}, {"KVT_DOS.EXE"}};
        };
        locked_ = NodePolicy(rules(false), library_);
        open_ = NodePolicy(rules(true), library_);
        const std::string out = (root_ / "out").string(), server = (root_ / "c/srv").string();
        pieces_ = {"C:",  "D:",  "F:",     "Q:",   "\\",          "/",        "..",        ".",        " ",
                   " ",   "+",   "\"",     "*",    "?",           "*.*",      "CTL",       "_GSET.DBF", "server.cfg",
                   "BVX.LOG", "DISKINFO", "KVT_DOS.EXE", "xdisc", "N1",      "OUT",       "ETC",      "shadow",
                   "A.TXT", "B.TXT", "PIPE", "NUL",  "SRV",         "NODES",    "/B",        out,        server,
                   out + "/etc/shadow", server + "/CTL/_GSET.DBF", "\\\\", "@3", ">", "|"};
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    const NodePolicy& policy(bool locked) const { return locked ? locked_ : open_; }
    const std::vector<std::string>& pieces() const { return pieces_; }

    // Where nodes may write: nothing of the server's, and with host paths
    // refused only the mapped drives. The null device takes anything.
    bool writable(const std::string& hostPath, bool locked) const {
        if (hostPath == "/dev/null") return true;
        if (serverOwn(hostPath)) return false;
        return !locked || within(hostPath, root_ / "c") || within(hostPath, root_ / "d");
    }
    bool inTree(const std::string& hostPath) const { return hostPath == "/dev/null" || within(hostPath, root_); }

    // Aborts when something changed that the rules keep from nodes; puts the tree back as it was.
    void checkAndReset(bool locked) {
        const std::map<std::string, std::string> now = snapshot();
        if (now == initial_) return;
        std::set<std::string> paths;
        for (const auto& entry : initial_) paths.insert(entry.first);
        for (const auto& entry : now) paths.insert(entry.first);
        for (const std::string& path : paths) {
            const auto before = initial_.find(path);
            const auto after = now.find(path);
            const bool changed = before == initial_.end() || after == now.end() || before->second != after->second;
            if (changed && !writable(path, locked)) std::abort();
        }
        fs::remove_all(root_);
        build();
        initial_ = snapshot();
    }

private:
    static bool within(const std::string& path, const fs::path& folder) {
        const std::string f = folder.string();
        return path == f || (path.starts_with(f) && path[f.size()] == '/');
    }
    bool serverOwn(const std::string& path) const {
        const bool inServer = within(path, root_ / "c/srv") && !within(path, root_ / "c/srv/nodes");
        return inServer || path == (root_ / "out/program").string();
    }

    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    void build() const {
        for (const char* name : {"c/srv/CTL/_GSET.DBF", "c/srv/server.cfg", "c/srv/BVX.LOG", "c/srv/DISKINFO/X.DBF",
                                 "c/srv/nodes/n1/A.TXT", "c/bbs/B.TXT", "d/GAMES/A.TXT", "out/etc/shadow", "out/program"})
            write(name, name);
        write("c/srv/drives.cfg", "C: " + (root_ / "c").string() + "\nD: " + (root_ / "d").string() + "\nF: " +
                                      (root_ / "c/srv/nodes").string() + "\n");
        write("c/srv/xdisc", "#!/bin/sh\n");
        ::chmod((root_ / "c/srv/xdisc").c_str(), 0755);
        ::chmod((root_ / "out/program").c_str(), 0755);
        fs::create_symlink(root_ / "out/program", root_ / "c/srv/KVT_DOS.EXE");
        fs::create_directory_symlink(root_ / "out", root_ / "c/srv/nodes/n1/OUT");
        fs::create_directory_symlink(root_ / "out/etc", root_ / "d/ETC");
        fs::create_symlink(root_ / "c/srv/CTL/_GSET.DBF", root_ / "c/srv/nodes/n1/CFG");
        ::mkfifo((root_ / "c/srv/nodes/n1/PIPE").c_str(), 0666);
    }
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            struct stat st;
            if (::lstat(entry.path().c_str(), &st) != 0) continue;
            std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                                std::to_string(st.st_ino);
            entries[entry.path().string()] = state;
        }
        return entries;
    }

    fs::path root_;
    Database driveTable_{driveTableFileName};
    DriveRegistry drives_;
    DiscLibrary library_{driveTable_, drives_, "XDISC %DRIVE% %DISKNUM%"};
    NodePolicy locked_, open_;
    std::vector<std::string> pieces_;
    std::map<std::string, std::string> initial_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    if (size == 0) return 0;
    const bool locked = (data[0] & 1) != 0;
    std::string text;
    if ((data[0] & 2) != 0) {
        text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
        if (text.find('\0') != std::string::npos) return 0;  // no C string carries one
    } else {
        for (std::size_t i = 1; i < size; ++i) text += tree.pieces()[data[i] % tree.pieces().size()];
    }
    const Result<platform::CopyArguments> arguments = platform::parseCopyArguments(text);
    if (!arguments.ok()) return 0;
    const Result<platform::CopyPlan> plan = platform::planCopy(*arguments);
    if (!plan.ok() || !tree.policy(locked).mayCopy(*arguments, *plan).ok()) return 0;
    for (const platform::CopyFile& target : plan->targets) {
        if (!tree.writable(target.hostPath, locked)) std::abort();  // allowed where nodes may not write
        if (!tree.inTree(target.hostPath)) return 0;  // host paths allowed: this machine's files are not the fuzzer's
    }
    platform::CopyTotals done;
    (void)platform::runCopyPlan(*plan, done);
    tree.checkAndReset(locked);
    return 0;
}
