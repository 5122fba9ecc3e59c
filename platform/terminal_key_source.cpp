#include "platform/terminal_key_source.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console_handover.h"

namespace platform {

namespace {
// While waiting for a key the wait is cut into slices so that the screen
// can follow a resized terminal.
constexpr int WaitSliceMs = 250;
}  // namespace

struct RawInputModes::Saved {
    termios modes;
};

RawInputModes::RawInputModes(int fd) : fd_(fd), saved_(std::make_unique<Saved>()) {
    if (::tcgetattr(fd_, &saved_->modes) != 0) return;
    termios raw = saved_->modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    changed_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawInputModes::~RawInputModes() {
    if (changed_) ::tcsetattr(fd_, TCSANOW, &saved_->modes);
}

TerminalKeySource::TerminalKeySource(int fd, std::function<void()> beforeWait)
    : fd_(fd), beforeWait_(std::move(beforeWait)) {}

void TerminalKeySource::fill(int timeoutMs) {
    if (closed_) return;
    pollfd request{fd_, POLLIN, 0};
    int ready = ::poll(&request, 1, timeoutMs);
    if (ready <= 0) return;  // nothing, or interrupted (a resize): the caller asks again
    if ((request.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char buffer[256];
    ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        closed_ = true;
        return;
    }
    if (count < 0) return;
    if (bytes_.empty()) firstPending_ = std::chrono::steady_clock::now();
    bytes_.append(buffer, static_cast<std::size_t>(count));
}

void TerminalKeySource::decode() {
    while (!bytes_.empty()) {
        auto waited = std::chrono::steady_clock::now() - firstPending_;
        bool moreMayFollow = !closed_ && waited < std::chrono::milliseconds(EscDelayMs);
        auto key = decodeKey(bytes_, moreMayFollow);
        if (!key) return;  // the start of a sequence: wait a little for the rest
        if (key->code != 0) keys_.push_back(key->code);
        bytes_.erase(0, key->length);
        firstPending_ = std::chrono::steady_clock::now();
    }
}

void TerminalKeySource::settlePending() {
    // Bytes that sat unread during a long turn arrived long ago: the rest of
    // a sequence is only waited for briefly, so that a lone Esc counts at
    // this look and not one pass (one turn) later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EscDelayMs);
    while (keys_.empty() && !bytes_.empty() && !closed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            firstPending_ = std::chrono::steady_clock::now() - std::chrono::milliseconds(EscDelayMs);
            decode();
            return;
        }
        fill(static_cast<int>(left.count()));
        decode();
    }
}

int TerminalKeySource::peekKey() {
    fill(0);
    decode();
    settlePending();
    return keys_.empty() ? 0 : keys_.front();
}

int TerminalKeySource::readKey() {
    for (;;) {
        fill(0);
        decode();
        if (!keys_.empty()) {
            int code = keys_.front();
            keys_.pop_front();
            return code;
        }
        if (exhausted() || stopRequested()) return 0;
        if (!bytes_.empty()) {
            fill(EscDelayMs / 4 + 1);  // the rest of a sequence, or time for a lone Esc
            continue;
        }
        if (beforeWait_) beforeWait_();
        fill(WaitSliceMs);
    }
}

void TerminalKeySource::waitForKey(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        fill(0);
        decode();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!keys_.empty() || closed_ || left.count() <= 0 || stopRequested()) return;
        // A lone Esc only counts once its delay has passed.
        const int slice = bytes_.empty() ? static_cast<int>(left.count()) : EscDelayMs / 4 + 1;
        pollfd request{fd_, POLLIN, 0};
        if (::poll(&request, 1, std::min<int>(slice, static_cast<int>(left.count()))) < 0 && errno == EINTR) return;
    }
}

}  // namespace platform
