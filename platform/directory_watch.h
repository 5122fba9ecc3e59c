// The kernel's reports of changes to the files of one directory (inotify):
// they come for local writers and for smbd's and nfsd's writes alike. Only
// names the caller cares about are kept, and only from their arrival on: a
// file that was there before the watch began, or whose reports were lost
// when the kernel's queue overflowed, is not known to the watch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_descriptor.h"

namespace platform {

// What the watch has seen of one file since it arrived.
struct FileActivity {
    double lastChange = 0;       // when its last change was seen (the caller's clock)
    bool openForWriting = true;  // a writer opened it and has not closed it since its last change
    bool movedIn = true;         // it arrived whole, moved in, and has not changed since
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
    // Times the kernel's queue overflowed and reports were lost.
    int overflows() const { return overflows_; }

private:
    void apply(std::uint32_t mask, const std::string& name, double now);

    std::unique_ptr<FileDescriptor> inotify_;
    std::function<bool(std::string_view)> keep_;
    std::map<std::string, FileActivity> files_;
    int overflows_ = 0;
};

}  // namespace platform
