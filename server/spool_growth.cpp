#include "server/spool_growth.h"

#include <unistd.h>

#include <optional>

#include "platform/dosfile.h"
#include "platform/file_writers.h"
#include "server/request_readiness.h"
#include "server/spool_directory.h"

void SpoolGrowth::noteRead(const SpooledFile& file, std::uint64_t bytes) {
    files_[file.hostPath] = Tracked{file.requestName, bytes, false};
}

void SpoolGrowth::noteAnswered(const SpooledFile& file, std::uint64_t bytes) {
    files_[file.hostPath] = Tracked{file.requestName, bytes, true};
}

bool SpoolGrowth::mayRemove(const std::string& hostPath) {
    const auto found = files_.find(hostPath);
    if (found == files_.end()) return true;
    const std::optional<platform::FileStamp> stamp = platform::stampOf(hostPath);
    if (!stamp || (stamp->size <= found->second.bytesRead && platform::openWriters(hostPath) != platform::Writers::some)) {
        files_.erase(found);
        return true;
    }
    Tracked kept = found->second;
    kept.answered = true;
    files_.erase(found);
    const std::string keptPath = hostPath + "." + std::to_string(kept.bytesRead) + answeredSuffix;
    files_[::rename(hostPath.c_str(), keptPath.c_str()) == 0 ? keptPath : hostPath] = kept;
    return false;
}

std::vector<GrownLines> SpoolGrowth::takeAddedLines(SpoolDirectory& directory, RequestReadiness& readiness,
                                                    double now, double settleSeconds) {
    std::vector<GrownLines> grown;
    for (auto entry = files_.begin(); entry != files_.end();) {
        const std::string& path = entry->first;
        const Tracked& tracked = entry->second;
        const std::optional<platform::FileStamp> stamp = platform::stampOf(path);
        if (!stamp) {
            entry = files_.erase(entry);
            continue;
        }
        const bool added = stamp->size > tracked.bytesRead;
        if ((!added && !tracked.answered) || !readiness.unwatchedReady(path, now, settleSeconds)) {
            ++entry;
            continue;
        }
        if (added) {
            const std::optional<std::string> bytes = platform::readFileBytes(path);
            if (!bytes || bytes->size() <= tracked.bytesRead) {
                ++entry;
                continue;
            }
            const std::string newPath = directory.newFilePath("." + tracked.requestName);
            if (platform::createNewFile(newPath, std::string_view(*bytes).substr(tracked.bytesRead)) !=
                platform::NewFile::created) {
                ++entry;  // tried again at the next scan
                continue;
            }
            grown.push_back({{tracked.requestName, newPath}, path});
        }
        if (tracked.answered) {
            ::unlink(path.c_str());
            entry = files_.erase(entry);
        } else {
            // The file keeps what was read, so a restart does not read the added
            // lines twice (should the cut fail, a restart would).
            const bool cut = ::truncate(path.c_str(), static_cast<off_t>(tracked.bytesRead)) == 0;
            static_cast<void>(cut);
            ++entry;
        }
    }
    return grown;
}
