// Runs programs of ours in a detached tmux session of 80x25 and reads the
// terminal back as lines of Unicode characters.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace tmux_test {

inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    std::size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
    ::pclose(pipe);
    return output;
}

inline std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += value;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

inline std::vector<std::u32string> lines(const std::string& capture) {
    std::vector<std::u32string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = capture.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(decodeUtf8(capture.substr(start, end - start)));
    return result;
}

// How long a test waits for what it expects: a loaded machine may start the
// server slowly; a wait that succeeds ends at once.
inline constexpr std::chrono::seconds waitDeadline{60};

// Asks `done` every tenth of a second until it holds, for at most the
// deadline; true when it held.
inline bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + waitDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class TmuxSession {
public:
    explicit TmuxSession(const std::string& name = "demo")
        : socket_("bvx-" + name + "-" + std::to_string(::getpid())), name_(name) {}
    ~TmuxSession() { tmux("kill-server"); }
    std::string tmux(const std::string& arguments) const {
        return run("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
    }
    // The pane as text (`options` such as "-e" for its colours).
    std::string capture(const std::string& options = "") const {
        return tmux("capture-pane -p " + options + (options.empty() ? "" : " ") + "-t " + name_);
    }

    // Captures the pane until `done` holds for a capture, for at most the
    // deadline; returns the last capture.
    std::string waitUntil(const std::function<bool(const std::string&)>& done,
                          const std::string& options = "") const {
        std::string shown;
        tmux_test::waitUntil([&] { return done(shown = capture(options)); });
        return shown;
    }

    // Captures the pane until `wanted` appears.
    std::string waitFor(const std::string& wanted) const { return waitForAll({wanted}); }

    // Captures the pane until every text appears in one capture: a screen
    // being drawn or repainted may show one before the other.
    std::string waitForAll(std::initializer_list<std::string> wanted) const {
        const std::vector<std::string> texts(wanted);
        return waitUntil([&](const std::string& shown) {
            for (const std::string& text : texts)
                if (shown.find(text) == std::string::npos) return false;
            return true;
        });
    }

    // Captures the pane until two captures a tenth of a second apart are the
    // same: a page being drawn is whole.
    std::string steady(const std::string& options = "") const {
        std::string previous;
        return waitUntil(
            [&](const std::string& shown) {
                const bool same = shown == previous && !shown.empty();
                previous = shown;
                return same;
            },
            options);
    }

    // Captures the pane until `gone` is no longer shown; true when it went.
    bool waitUntilGone(const std::string& gone) const {
        return waitUntil([&](const std::string& shown) { return shown.find(gone) == std::string::npos; })
                   .find(gone) == std::string::npos;
    }

private:
    std::string socket_;
    std::string name_;
};

}  // namespace tmux_test
