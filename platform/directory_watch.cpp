/*
 * Follows one directory through non-blocking inotify. For each name the keep filter accepts it
 * holds a FileActivity: when it last changed, whether it arrived by rename, whether a writer is at
 * work, and whether the last writer closed. collect drains every waiting event into apply, and
 * does nothing until start has succeeded. Names the filter rejects only record whether a writer
 * closed last, so a file written under another name and renamed in keeps that fact through the
 * rename cookie. Names marked by takenAway come back from takeLeft once they are deleted or moved
 * out.
 */
#include "platform/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// IN_OPEN is watched so that a reopened file counts as written again until its next close.
constexpr std::uint32_t watchedChanges = IN_CREATE | IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                         IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t namesFollowedAtMost = 4096;  // other names and renames under way (a flood is forgotten)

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
    // Events are copied out of the buffer with memcpy. Each is followed by event.len bytes of
    // nul-padded name, which is how far the read position advances.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(inotify_->get(), buffer, sizeof buffer);
        // With IN_NONBLOCK, a drained queue ends the read with EAGAIN; any other failure also ends
        // this pass.
        if (got <= 0) return;  // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            // overflows_ counts each such loss of everything followed.
            if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Reports were lost, or the directory went: nothing known stays trusted.
                files_.clear();
                otherNamesClosed_.clear();
                movesClosed_.clear();
                ++overflows_;
                continue;
            }
            // Events without a name concern the watched directory itself and change no file.
            if (event.len > 0) apply(event.mask, event.cookie, name, now);
        }
    }
}

// Names not kept: only whether a writer's close came last, to follow it through a rename.
void DirectoryWatch::applyToOtherName(std::uint32_t mask, std::uint32_t cookie, const std::string& name) {
    // A move-out after a writer's close stores the rename cookie, so a move-in under a kept name
    // inherits writerClosed. For example, after x.tmp is written and closed, renaming it to x.txt
    // with cookie 7 sets movesClosed_[7], and the move-in of x.txt reads it back.
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        const auto known = otherNamesClosed_.find(name);
        if ((mask & IN_MOVED_FROM) && known != otherNamesClosed_.end() && known->second) {
            // Reaching the limit clears the whole map, so a flood cannot grow it; moves under way
            // are then forgotten and arrive with writerClosed false.
            if (movesClosed_.size() >= namesFollowedAtMost) movesClosed_.clear();
            movesClosed_[cookie] = true;
        }
        if (known != otherNamesClosed_.end()) otherNamesClosed_.erase(known);
        return;
    }
    // The same limit holds for other names: at 4096, all are forgotten before this one is added.
    if (otherNamesClosed_.size() >= namesFollowedAtMost) otherNamesClosed_.clear();
    if (mask & IN_MOVED_TO) {
        otherNamesClosed_[name] = movesClosed_.erase(cookie) > 0;
        return;
    }
    if (mask & (IN_CREATE | IN_OPEN | IN_MODIFY)) otherNamesClosed_[name] = false;
    if (mask & IN_CLOSE_WRITE) otherNamesClosed_[name] = true;
}

void DirectoryWatch::apply(std::uint32_t mask, std::uint32_t cookie, const std::string& name, double now) {
    if (!keep_(name)) return applyToOtherName(mask, cookie, name);
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        const auto known = files_.find(name);
        // Only a name marked by takenAway is queued for takeLeft, together with whether its writer
        // had closed.
        if (known != files_.end() && known->second.takenAway) left_.emplace_back(name, known->second.writerClosed);
        if (known != files_.end()) {
            if ((mask & IN_MOVED_FROM) && known->second.writerClosed) movesClosed_[cookie] = true;
            files_.erase(known);
        }
        return;
    }
    if (mask & IN_MOVED_TO) {
        // An arrival by rename counts as moved in. Its writerClosed comes from the matching
        // move-out, and is false when the old name was not followed.
        FileActivity arrived{now, false, true};
        arrived.writerClosed = movesClosed_.erase(cookie) > 0;
        files_[name] = arrived;
        return;
    }
    if (mask & IN_CREATE) {
        // A new name counts as being written and replaces any entry left under it.
        files_[name] = FileActivity{now, true, false};
        return;
    }
    const auto known = files_.find(name);
    if (known == files_.end()) return;  // there before the watch, or its reports were lost
    FileActivity& activity = known->second;
    // Any open or write marks the writer as not closed until its next IN_CLOSE_WRITE.
    if (mask & (IN_OPEN | IN_MODIFY)) activity.writerClosed = false;
    if (mask & IN_CLOSE_WRITE) activity.writerClosed = true;
    if (!(mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE))) return;  // an open alone changes nothing
    activity.lastChange = now;
    activity.movedIn = false;
    if (mask & IN_MODIFY) activity.openForWriting = true;
    if (mask & IN_CLOSE_WRITE) activity.openForWriting = false;
}

void DirectoryWatch::takenAway(const std::string& name) {
    const auto known = files_.find(name);
    if (known != files_.end()) known->second.takenAway = true;
}

// Hands over the names that left and empties the list, so each is reported once.
std::vector<std::pair<std::string, bool>> DirectoryWatch::takeLeft() { return std::exchange(left_, {}); }

const FileActivity* DirectoryWatch::activityOf(const std::string& name) const {
    const auto known = files_.find(name);
    // A name taken away and listed again is a new file whose reports are not read yet.
    return known == files_.end() || known->second.takenAway ? nullptr : &known->second;
}

}  // namespace platform
