/*
 * Decides when a request file's writer is done with it by gathering what is known of the file into
 * SettleFacts and handing them to writerIsDone. RequestReadiness takes each file's activity from
 * the directory watch, or uses StampHistory when the watch did not see the file arrive or the
 * directory is on a network file system, and asks the platform for open writers. collectChanges is
 * to run every pass before ready is asked, and endLook after each scan, so stamps of files no
 * longer present are dropped. After taken, a file closed by its writer is followed until the watch
 * reports it left, and takeClosedSpoolFiles hands its spooled path on.
 */
#include "server/request_readiness.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/dospath.h"
#include "platform/file_descriptor.h"

namespace {

constexpr double doubtfulFactor = 10;  // how much longer a file waits when its writers cannot be seen

bool isRequestName(std::string_view name) { return platform::dosWildcardMatch("*.BVX", name); }

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
std::string baseName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

bool endsWithLineEnd(const std::string& hostPath) {
    // O_NOFOLLOW makes a symbolic link fail to open; an unopened file gets size 0 and so counts as
    // not ending with a line end.
    const platform::FileDescriptor in(::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const off_t size = in.valid() ? ::lseek(in.get(), 0, SEEK_END) : 0;
    char last = 0;
    if (size <= 0 || ::pread(in.get(), &last, 1, size - 1) != 1) return false;
    return last == '\n' || last == '\x1a';
}

}  // namespace

// Example with settleSeconds 2, quiet since 100: with writers none it is ready at 102; with
// writers unknown and no final line end it waits until 120 (10 × 2).
bool writerIsDone(const SettleFacts& facts) {
    // A writer seen holding the file open outweighs any quiet time.
    if (facts.writers == platform::Writers::some) return false;
    double quietSince = 0;
    if (facts.activity) {
        if (facts.activity->movedIn) return true;  // it arrived whole
        quietSince = facts.activity->lastChange;
    } else {
        // At a file's first look, or right after it changed, there is no date yet, so it is never
        // ready then; a second look is needed.
        if (!facts.unchangedSince) return false;
        quietSince = *facts.unchangedSince;
    }
    const bool doubtful = facts.writers == platform::Writers::unknown &&
                          ((facts.activity && facts.activity->openForWriting) || !facts.endsWithLineEnd);
    return facts.now - quietSince >= (doubtful ? doubtfulFactor * facts.settleSeconds : facts.settleSeconds);
}

std::optional<double> StampHistory::unchangedSince(const std::string& key, const platform::FileStamp& stamp, double now) {
    // try_emplace keeps an existing entry untouched, so the first-look date survives while the
    // stamp stays equal.
    const auto [entry, isNew] = seen_.try_emplace(key, Seen{stamp, now, true});
    Seen& seen = entry->second;
    seen.lookedAt = true;
    if (isNew) return std::nullopt;
    if (!(seen.stamp == stamp)) {
        seen = Seen{stamp, now, true};
        return std::nullopt;
    }
    return seen.since;
}

void StampHistory::dropUnseen() {
    std::erase_if(seen_, [](const auto& entry) { return !entry.second.lookedAt; });
    // Marks are cleared so that each look must set them again before the next drop.
    for (auto& [key, seen] : seen_) seen.lookedAt = false;
}

RequestReadiness::RequestReadiness() {
    const std::string& directory = platform::serverDirectory();
    const std::string network = platform::networkFileSystemOf(directory);
    // On a network file system no watch is started and every file goes through the stamp
    // comparison.
    if (!network.empty()) {
        networkDirectory_ = true;
        notice_ = "The server directory is on a network file system (" + network +
                  "): request files are read once unchanged between two scans. Run the server on the machine "
                  "whose disc holds the directory.";
        return;
    }
    if (const Status watching = watch_.start(directory, isRequestName); !watching.ok())
        notice_ = "Cannot watch the server directory for changes (" + watching.reason() +
                  "): request files are read once unchanged between two scans";
}

// Exchanged for an empty string so each notice reaches the log once.
std::string RequestReadiness::takeNotice() { return std::exchange(notice_, std::string()); }

void RequestReadiness::collectChanges(double now) {
    watch_.collect(now);
    // Comparing with the count already told gives one notice per new overflow, not one per pass.
    if (watch_.overflows() > overflowsTold_) {
        overflowsTold_ = watch_.overflows();
        takenClosed_.clear();  // their leaving may not be reported: the spool asks their writers
        notice_ = "Reports of changes to the server directory were lost (too many at once): the request files "
                  "there now are read once unchanged between two scans";
    }
}

bool RequestReadiness::ready(const platform::FoundFile& file, double now, double settleSeconds) {
    // For a network directory the watch is ignored even if it holds activity for the name.
    return judge(file.hostPath, networkDirectory_ ? nullptr : watch_.activityOf(baseName(file.hostPath)), now,
                 settleSeconds);
}

bool RequestReadiness::unwatchedReady(const std::string& hostPath, double now, double settleSeconds) {
    return judge(hostPath, nullptr, now, settleSeconds);
}

bool RequestReadiness::judge(const std::string& hostPath, const platform::FileActivity* activity, double now,
                             double settleSeconds) {
    SettleFacts facts;
    facts.activity = activity;
    facts.now = now;
    facts.settleSeconds = settleSeconds;
    if (!activity) {
        const std::optional<platform::FileStamp> stamp = platform::stampOf(hostPath);
        // A file whose stamp cannot be read is not ready.
        if (!stamp) return false;
        facts.unchangedSince = stamps_.unchangedSince(hostPath, *stamp, now);
    }
    if (networkDirectory_)
        facts.writers = platform::Writers::unknown;
    else if (activity && activity->writerClosed)
        facts.writers = platform::Writers::none;  // closed, and no one opened it since
    else
        facts.writers = platform::openWriters(hostPath);
    // Read only when writers are unknown, the one case where writerIsDone looks at it.
    if (facts.writers == platform::Writers::unknown) facts.endsWithLineEnd = endsWithLineEnd(hostPath);
    return writerIsDone(facts);
}

void RequestReadiness::taken(const std::string& hostPath, const std::string& spooledPath, bool onlyName) {
    // Forgetting the stamp means a new file later placed under the same name starts its settle
    // time afresh.
    stamps_.forget(hostPath);
    const std::string name = baseName(hostPath);
    const platform::FileActivity* activity = networkDirectory_ ? nullptr : watch_.activityOf(name);
    // Following the file only when its writer closed it and no other name leads to it; otherwise
    // the watch drops the name.
    if (activity && activity->writerClosed && onlyName) {
        watch_.takenAway(name);
        takenClosed_[name] = spooledPath;
    } else {
        watch_.forget(name);
    }
}

std::vector<std::string> RequestReadiness::takeClosedSpoolFiles() {
    std::vector<std::string> closed;
    for (const auto& [name, leftClosed] : watch_.takeLeft()) {
        const auto taken = takenClosed_.find(name);
        if (taken == takenClosed_.end()) continue;
        // Entries that left while still open are dropped without being returned, so the spool
        // learns of a closed file only.
        if (leftClosed) closed.push_back(taken->second);
        takenClosed_.erase(taken);
    }
    return closed;
}
