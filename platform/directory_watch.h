// The kernel's reports of changes to the files of one directory (inotify):
// they come for local writers and for smbd's and nfsd's writes alike. Only
// names the caller cares about are kept, and only from their arrival on: a
// file that was there before the watch began, or whose reports were lost
// when the kernel's queue overflowed, is not known to the watch. A writer's
// close is followed through a rename (a node writes NODE1.TMP, closes it and
// renames it NODE1.BVX), and any open after it is seen.
//
// A file the caller has taken away (moved out of the directory) is followed
// until the report of its leaving: when no one opened or wrote it between
// its writer's close and its leaving, no writer can have it open.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/file_descriptor.h"

namespace platform {

// What the watch has seen of one file since it arrived.
struct FileActivity {
    double lastChange = 0;       // when its last change was seen (the caller's clock)
    bool openForWriting = true;  // a writer opened it and has not closed it since its last change
    bool movedIn = true;         // it arrived whole, moved in, and has not changed since
    bool writerClosed = false;   // a writer closed it, and no one has opened or written it since
    bool takenAway = false;      // the caller moved it out; its leaving is not reported yet
};

class DirectoryWatch {
public:
    // Watches the directory; `keep` says which names matter. Fails where the
    // system has no watch to give (a limit reached).
    Status start(const std::string& hostDirectory, std::function<bool(std::string_view)> keep);
    bool active() const { return inotify_ != nullptr; }
    // Takes in the reports waiting, dating each change `now`.
    void collect(double now);
    // What has been seen of the name since it arrived; null when the watch did not see it arrive.
    const FileActivity* activityOf(const std::string& name) const;
    // Drops what is known of the name (the server took the file).
    void forget(const std::string& name) { files_.erase(name); }
    // The caller moved the file out, its writer closed: followed until its leaving is reported.
    void takenAway(const std::string& name);
    // The names taken away whose leaving was reported since the last call,
    // each with whether it was left closed (no one opened or wrote it since its writer's close).
    std::vector<std::pair<std::string, bool>> takeLeft();
    // Times the kernel's queue overflowed and reports were lost.
    int overflows() const { return overflows_; }

private:
    void apply(std::uint32_t mask, std::uint32_t cookie, const std::string& name, double now);
    void applyToOtherName(std::uint32_t mask, std::uint32_t cookie, const std::string& name);

    std::unique_ptr<FileDescriptor> inotify_;
    std::function<bool(std::string_view)> keep_;
    std::map<std::string, FileActivity> files_;
    std::map<std::string, bool> otherNamesClosed_;  // names not kept: whether a writer's close came last
    std::map<std::uint32_t, bool> movesClosed_;      // renames under way, by cookie: whether the file was closed
    std::vector<std::pair<std::string, bool>> left_;
    int overflows_ = 0;
};

}  // namespace platform
