// The real server in a tmux session of its own, for the console tests: a
// server directory removed at the end, starting the server in tmux, and
// looking at what the pane shows.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace tmux_test {

// A server directory of its own, removed at the end.
struct ServerDirectory {
    std::string path;
    ServerDirectory() {
        char pattern[] = "/tmp/bvx-console-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ServerDirectory() { std::filesystem::remove_all(path); }
    bool has(const std::string& name) const { return std::filesystem::exists(path + "/" + name); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path + "/" + name) << text; }
    // A disc-change program that takes `seconds`; it notes each disc in
    // "started" when it starts and in "changes" when it is done.
    void changerTaking(int seconds) const {
        std::ofstream(path + "/xdisc") << "#!/bin/sh\necho \"$2\" >> " << path << "/started\nsleep " << seconds
                                       << "\necho \"$2\" >> " << path << "/changes\n";
        std::filesystem::permissions(path + "/xdisc", std::filesystem::perms::owner_all);
    }
    // A request file that appears whole.
    void request(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name + ".tmp") << text;
        std::filesystem::rename(path + "/" + name + ".tmp", path + "/" + name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool waitFor(const std::string& name) const {
        return waitUntil([&] { return has(name); });
    }
};

// The server in its own tmux session; `exec` makes the pane's process the server.
inline void startServer(TmuxSession& session, const std::string& name, const std::string& directory,
                        const std::string& environment = "TERM=screen-256color LANG=C.UTF-8", int columns = 80,
                        int rows = 25) {
    session.tmux("new-session -d -s " + name + " -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                 " \"cd " + directory + " && exec env " + environment + " " BVX_BINARY_DIR "/brevix2 /N\"");
}

inline bool shows(TmuxSession& session, const std::string& name, const std::string& text) {
    return session.tmux("capture-pane -p -t " + name).find(text) != std::string::npos;
}

inline bool skipWithoutTmux() { return run("command -v tmux").empty(); }

}  // namespace tmux_test
