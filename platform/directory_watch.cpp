#include "platform/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint32_t watchedChanges = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO |
                                         IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

Status DirectoryWatch::start(const std::string& hostDirectory, std::function<bool(std::string_view)> keep) {
    auto inotify = std::make_unique<FileDescriptor>(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify->valid()) return Status::fromErrno(errno, hostDirectory);
    if (::inotify_add_watch(inotify->get(), hostDirectory.c_str(), watchedChanges) < 0)
        return Status::fromErrno(errno, hostDirectory);
    inotify_ = std::move(inotify);
    keep_ = std::move(keep);
    return Status::success();
}

void DirectoryWatch::collect(double now) {
    if (!inotify_) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(inotify_->get(), buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Reports were lost, or the directory went: nothing known stays trusted.
                files_.clear();
                ++overflows_;
                continue;
            }
            if (event.len > 0) apply(event.mask, name, now);
        }
    }
}

void DirectoryWatch::apply(std::uint32_t mask, const std::string& name, double now) {
    if (!keep_(name)) return;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        files_.erase(name);
        return;
    }
    if (mask & IN_MOVED_TO) {
        files_[name] = FileActivity{now, false, true};
        return;
    }
    if (mask & IN_CREATE) {
        files_[name] = FileActivity{now, true, false};
        return;
    }
    const auto known = files_.find(name);
    if (known == files_.end()) return;  // there before the watch, or its reports were lost
    FileActivity& activity = known->second;
    activity.lastChange = now;
    activity.movedIn = false;
    if (mask & IN_MODIFY) activity.openForWriting = true;
    if (mask & IN_CLOSE_WRITE) activity.openForWriting = false;
}

const FileActivity* DirectoryWatch::activityOf(const std::string& name) const {
    const auto known = files_.find(name);
    return known == files_.end() ? nullptr : &known->second;
}

}  // namespace platform
