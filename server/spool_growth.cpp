/*
 * Tracks each request file the server has read, by host path, with how many bytes were read, and
 * moves lines appended later into new spool files. noteRead and noteAnswered start the tracking,
 * and writerClosed marks a file that cannot grow. When a request is answered, mayRemove either
 * lets its file go or keeps it renamed with the .READ suffix. On each scan takeAddedLines moves
 * the added lines of files whose writer has settled; each move is recorded first (in the request
 * note or in a .MOVE name), then the new file is placed, then the old one is cut back or removed.
 * At start-up finishMoves completes moves recorded that way.
 */
#include "server/spool_growth.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <optional>

#include "platform/dosfile.h"
#include "platform/fault_point.h"
#include "platform/file_writers.h"
#include "server/request_readiness.h"
#include "server/spool_directory.h"

namespace {

// With no slash, rfind gives npos and the +1 wraps to 0, so the whole string comes back.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The numbered spool name a new file of number `number` gets for the request.
std::string numberedName(std::uint32_t number, const std::string& requestName) {
    char text[16];
    // numberedName(13, "NODE1.BVX") gives "00000013.NODE1.BVX"; an empty request name gives the
    // bare prefix "00000013.", which is used to test whether a number is taken.
    std::snprintf(text, sizeof text, "%08u.", number);
    return text + requestName;
}

// Writes the lines added to the file after its first `bytesRead` into a new
// spool file; true when it is in place. Its number is taken: nothing is
// written when a file of that number is there already.
bool placeAddedLines(const std::string& directory, const std::string& newName, const std::string& path,
                     std::uint64_t bytesRead) {
    const std::optional<std::string> bytes = platform::readFileBytes(path);
    // Nothing is placed when the file cannot be read or holds nothing past what was read.
    if (!bytes || bytes->size() <= bytesRead) return false;
    const platform::NewFile placed = platform::atFaultPoints("place added lines as a request file", [&] {
        return platform::placeNewFile(directory + "/" + newName, std::string_view(*bytes).substr(bytesRead));
    });
    // Any result other than failed counts as in place, whereas moveAddedLines accepts only
    // created.
    return placed != platform::NewFile::failed;
}

// 00000012.NODE1.BVX.1234.READ: the request's name and the bytes read.
std::pair<std::string, std::uint64_t> answeredFile(std::string_view name) {
    // Drops ".READ": "00000012.NODE1.BVX.1234.READ" becomes "00000012.NODE1.BVX.1234", which gives
    // 1234 bytes and the request name "NODE1.BVX" (from after the nine-character prefix up to the
    // last dot).
    name.remove_suffix(sizeof SpoolGrowth::answeredSuffix - 1);
    const std::size_t dot = name.rfind('.');
    std::uint64_t bytes = 0;
    std::from_chars(name.data() + dot + 1, name.data() + name.size(), bytes);
    return {std::string(name.substr(9, dot - 9)), bytes};
}

}  // namespace

void SpoolGrowth::noteRead(const SpooledFile& file, std::uint64_t bytes, const RequestNote& note) {
    // Replaces any earlier entry for the path, which also resets closed to false.
    files_[file.hostPath] = Tracked{file.requestName, bytes, false, note};
}

void SpoolGrowth::noteAnswered(const SpooledFile& file, std::uint64_t bytes) {
    files_[file.hostPath] = Tracked{file.requestName, bytes, true, RequestNote()};
}

void SpoolGrowth::writerClosed(const std::string& hostPath) {
    if (const auto found = files_.find(hostPath); found != files_.end()) found->second.closed = true;
}

bool SpoolGrowth::mayRemove(const std::string& hostPath) {
    const auto found = files_.find(hostPath);
    if (found == files_.end()) return true;
    if (found->second.closed) {
        files_.erase(found);
        return true;
    }
    // A vanished file, or one no bigger than what was read that no writer is reported to hold, can
    // hold nothing unread, so it is dropped from tracking and may be deleted.
    const std::optional<platform::FileStamp> stamp = platform::stampOf(hostPath);
    if (!stamp || (stamp->size <= found->second.bytesRead && platform::openWriters(hostPath) != platform::Writers::some)) {
        files_.erase(found);
        return true;
    }
    // Otherwise the file becomes answered under a name such as "<path>.1234.READ"; if the rename
    // fails it stays tracked, still as answered, under its old path.
    Tracked kept = found->second;
    kept.answered = true;
    kept.note = RequestNote();
    files_.erase(found);
    const std::string keptPath = hostPath + "." + std::to_string(kept.bytesRead) + answeredSuffix;
    const bool renamed = platform::atFaultPoints("keep a growing request file as answered", [&] {
        return ::rename(hostPath.c_str(), keptPath.c_str()) == 0;
    });
    files_[renamed ? keptPath : hostPath] = kept;
    return false;
}

// Notes the move (in the request's note, or in the answered file's name),
// places the lines, then cuts the file back (or removes the answered one).
bool SpoolGrowth::moveAddedLines(SpoolDirectory& directory, std::string& path, const Tracked& tracked,
                                 const std::string& bytes, std::vector<GrownLines>& grown) {
    // Takes the next spool number, e.g. 00000013.NODE1.BVX, and reads 13 back for the record; the
    // number stays used even if the move fails.
    const std::string newPath = directory.newFilePath("." + tracked.requestName);
    const std::uint32_t number = SpoolDirectory::numberOf(baseName(newPath));
    std::string moving = path;
    if (!tracked.answered) {
        // A queued request's move is recorded in its note (keep 1234 bytes, the rest goes to 13)
        // before anything is written; if the note fails, nothing moves.
        if (!tracked.note.noteMoved(baseName(path), {tracked.bytesRead, number}).ok()) return false;
    } else {
        moving = path + "." + std::to_string(number) + movingSuffix;
        const bool marked = platform::atFaultPoints("mark an answered request file as moving its added lines",
                                                    [&] { return ::rename(path.c_str(), moving.c_str()) == 0; });
        if (!marked) return false;
    }
    const platform::NewFile placed = platform::atFaultPoints("place added lines as a request file", [&] {
        return platform::placeNewFile(newPath, std::string_view(bytes).substr(tracked.bytesRead));
    });
    if (placed != platform::NewFile::created) {
        // The .MOVE rename is undone; if undoing fails, path is set to the marked name so the
        // caller tracks it there and a restart finishes the move.
        if (moving != path && ::rename(moving.c_str(), path.c_str()) != 0) path = moving;  // a restart finishes it
        return false;
    }
    grown.push_back({{tracked.requestName, newPath, number}, path});
    if (tracked.answered) {
        // The answered part needs nothing more, so the marked file goes once its added lines are
        // placed.
        platform::atFaultPoints("remove an answered request file", [&] { return ::unlink(moving.c_str()); });
    } else {
        // The file keeps what was read. Should the cut fail, the note says how much a restart reads.
        platform::atFaultPoints("cut a request file back to what was read",
                                [&] { return ::truncate(path.c_str(), static_cast<off_t>(tracked.bytesRead)); });
    }
    return true;
}

std::vector<GrownLines> SpoolGrowth::takeAddedLines(SpoolDirectory& directory, RequestReadiness& readiness,
                                                    double now, double settleSeconds) {
    std::vector<GrownLines> grown;
    for (auto entry = files_.begin(); entry != files_.end();) {
        if (entry->second.closed) {  // nothing can be added to it
            ++entry;
            continue;
        }
        std::string path = entry->first;
        const Tracked tracked = entry->second;
        const std::optional<platform::FileStamp> stamp = platform::stampOf(path);
        // A file that has vanished is no longer tracked.
        if (!stamp) {
            entry = files_.erase(entry);
            continue;
        }
        const bool added = stamp->size > tracked.bytesRead;
        // A queued file with nothing added is skipped, but an answered one is still handled so
        // that it can be removed; either kind waits until readiness reports its writer settled.
        if ((!added && !tracked.answered) || !readiness.unwatchedReady(path, now, settleSeconds)) {
            ++entry;
            continue;
        }
        const std::optional<std::string> bytes = added ? platform::readFileBytes(path) : std::nullopt;
        if (added && (!bytes || bytes->size() <= tracked.bytesRead || !moveAddedLines(directory, path, tracked, *bytes, grown))) {
            if (path != entry->first) {  // left marked as moving: tracked under that name
                entry = files_.erase(entry);
                files_[path] = tracked;
            } else {
                ++entry;  // tried again at the next scan
            }
            continue;
        }
        // An answered file with nothing added is removed here, since moveAddedLines already
        // removed one that had added lines. A queued file stays tracked, because after the cut it
        // is back to bytesRead and later lines are caught again.
        if (tracked.answered) {
            if (!added) ::unlink(path.c_str());
            entry = files_.erase(entry);
        } else {
            ++entry;
        }
    }
    return grown;
}

void SpoolGrowth::finishMoves(SpoolDirectory& directory, std::set<std::string>& names,
                              const std::map<std::string, RequestProgress>& notes) {
    const std::string& host = directory.hostDirectory();
    // lower_bound finds the first name at or after "00000013."; the number is taken when that name
    // starts with it.
    const auto numberTaken = [&](std::uint32_t number) {
        const std::string prefix = numberedName(number, "");
        const auto next = names.lower_bound(prefix);
        return next != names.end() && next->starts_with(prefix);
    };
    const auto finish = [&](const std::string& path, const std::string& requestName, std::uint64_t bytesRead,
                            std::uint32_t number) {
        directory.reserveNumbersUpTo(number);  // a new file never takes its number
        const std::string newName = numberedName(number, requestName);
        // Placing only under a free number keeps a move that already completed from being placed
        // twice.
        if (!numberTaken(number) && placeAddedLines(host, newName, path, bytesRead)) names.insert(newName);
    };
    for (const auto& [first, progress] : notes)
        for (const auto& [file, moved] : progress.moved) {
            const std::string path = host + "/" + file;
            const std::optional<platform::FileStamp> stamp = platform::stampOf(path);
            // A file no bigger than the recorded bytes was already cut back, so its move is
            // complete.
            if (!stamp || stamp->size <= moved.bytesRead) continue;
            // substr(9) drops the "00000012." prefix, leaving the request name. The file is cut
            // back even when the number is taken, since its added lines are then already in that
            // file.
            finish(path, file.substr(9), moved.bytesRead, moved.number);
            [[maybe_unused]] const int cut = ::truncate(path.c_str(), static_cast<off_t>(moved.bytesRead));
        }
    for (auto name = names.begin(); name != names.end();) {
        if (!name->ends_with(movingSuffix)) {
            ++name;
            continue;
        }
        // 00000012.NODE1.BVX.1234.READ.13.MOVE
        const std::string marked = name->substr(0, name->size() - (sizeof movingSuffix - 1));
        const std::size_t dot = marked.rfind('.');
        std::uint32_t number = 0;
        // "00000012.NODE1.BVX.1234.READ.13.MOVE" gives marked "...1234.READ.13" and number 13;
        // answeredFile on "...1234.READ" gives NODE1.BVX and 1234.
        std::from_chars(marked.data() + dot + 1, marked.data() + marked.size(), number);
        const auto [requestName, bytesRead] = answeredFile(marked.substr(0, dot));
        finish(host + "/" + *name, requestName, bytesRead, number);
        ::unlink((host + "/" + *name).c_str());
        name = names.erase(name);
    }
}
