/*
 * Keeps request files in a spool directory from the moment they are taken until their response is
 * delivered or handed to the outbox. RequestSpool::take renames a file under the next number,
 * falling back to a shortened name, and counts repeated failures so a file that keeps failing is
 * passed over until it changes or a minute passes. A SpooledRequest owns the files of one request
 * and its note; each note write goes through reported, so a failing write blocks the whole spool
 * through reportWriteFailure until writable finds the directory writable again. At start, leftOver
 * rebuilds the requests from the spool's names and notes, clearing what a kill left half made.
 */
#include "server/request_spool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/fault_point.h"
#include "server/noserver_flag.h"
#include "zavio/logwindow.h"

namespace {

// The note's path is the first file's path with this suffix, e.g. 00000012.NODE1.BVX.DONE.
constexpr char noteSuffix[] = ".DONE";  // beside the request's first file
constexpr int attemptsBeforeGivingUp = 3;
constexpr double secondsBetweenProbes = 5;
constexpr double secondsBetweenRetakes = 60;
// A name kept whole up to this length when its own is too long for the spool.
constexpr std::size_t shortenedNameLength = 64;

std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Removes a file of the spool; a failure is said in the log.
bool removeSpoolFile(const std::string& path, const char* step) {
    // ENOENT counts as success, so a release repeated after an earlier partial one still goes on
    // to the note.
    const int error = platform::atFaultPoints(step, [&] { return ::unlink(path.c_str()) == 0 ? 0 : errno; });
    if (error == 0 || error == ENOENT) return true;
    activityWindow.newLine() << "ERROR: cannot remove " << path << " from the spool: " << Status::fromErrno(error).reason();
    return false;
}

}  // namespace

SpooledRequest::SpooledRequest(RequestSpool& spool, const SpooledFile& first)
    : spool_(spool),
      number_(first.number != 0 ? first.number : SpoolDirectory::numberOf(lastComponent(first.hostPath))),
      requestName_(first.requestName),
      files_{first.hostPath},
      note_(first.hostPath + noteSuffix) {}

Status SpooledRequest::reported(Status status) const {
    // Any failed note write blocks the spool, since a command whose result was not noted could run
    // again after a restart.
    if (!status.ok()) spool_.reportWriteFailure(status);
    return status;
}

Status SpooledRequest::addFile(const SpooledFile& file) {
    // The file joins the request even when noting it fails; the failure is reported and returned.
    files_.push_back(file.hostPath);
    return reported(note_.noteJoined(lastComponent(file.hostPath)));
}

void SpooledRequest::release() {
    // The files first, the note last: a request file without its note would run again.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file)
        if (spool_.growth_.mayRemove(*file) && !removeSpoolFile(*file, "remove a request from the spool")) return;
    const Status removed = note_.discard();
    if (!removed.ok())
        activityWindow.newLine() << "ERROR: cannot remove " << removed.name() << " from the spool: " << removed.reason();
}

Status SpooledRequest::noteSending(const Answer& answer, const platform::FlagTemporary& temporary) {
    return reported(note_.noteSending(answer.flagName, temporary));
}

Status SpooledRequest::noteNotSent(const Answer& answer) { return reported(note_.noteNotSent(answer.flagName)); }

void SpooledRequest::delivered(const Answer& answer) {
    // Only the response answer ends the request; delivering any other answer leaves the request
    // and its files in the spool.
    if (answer.flagName == responseFlag) release();
}

void SpooledRequest::handedToOutbox(const Answer& answer) {
    if (answer.flagName == responseFlag) release();
    else (void)reported(note_.noteHandedOver(answer.flagName));
}

RequestSpool::RequestSpool(std::string directoryDosName) : directory_(std::move(directoryDosName)) {}

Result<SpooledFile> RequestSpool::moveInto(const platform::FoundFile& file, const std::string& target,
                                           std::uint32_t number) {
    const Status moved = platform::atFaultPoints("rename a request into the spool", [&] {
        // An existing target makes the rename fail rather than be overwritten.
        return platform::renameHostPathWithoutReplacing(file.hostPath, target);  // the spool's own names: no search in another case
    });
    // The failure is named by the file's name in the server directory, not the spool target.
    if (!moved.ok()) return moved.withName(file.name);
    return SpooledFile{file.name, target, number};
}

// A name too long to stand after the spool's number: the spool file gets the
// beginning of it, and the note, written first, the whole name.
Result<SpooledFile> RequestSpool::takeUnderShortName(const platform::FoundFile& file) {
    // Example: a 100-character name keeps its first 64 characters and gains "~.BVX". The note with
    // the full name is written before the move, so if noting fails the file stays where it was.
    const std::string target = directory_.newFilePath("." + file.name.substr(0, shortenedNameLength) + "~.BVX");
    const Status noted = RequestNote(target + noteSuffix).noteName(file.name);
    if (!noted.ok()) return noted;
    return moveInto(file, target, SpoolDirectory::numberOf(lastComponent(target)));
}

// True when the spool name of a request, with its note's suffix, is longer than the spool's names may be.
bool RequestSpool::tooLongForTheSpool(const std::string& requestName) {
    // A result of -1 is kept too, so pathconf is not asked again, and the fallback 255 applies.
    if (longestName_ == 0) longestName_ = ::pathconf(directory_.hostDirectory().c_str(), _PC_NAME_MAX);  // asked once
    const long longest = longestName_;
    // 9 covers the eight digits and their dot; for NODE1.BVX: 9 + 9 + 5 = 23 characters.
    const std::size_t spoolName = 9 + requestName.size() + sizeof noteSuffix - 1;  // 00000012.NAME.DONE
    return spoolName > static_cast<std::size_t>(longest > 0 ? longest : 255);
}

Result<SpooledFile> RequestSpool::take(const platform::FoundFile& file) {
    // Starting from an invalidName status lets a name already too long go straight to the
    // shortened-name path below.
    Result<SpooledFile> taken = Status(StatusCode::invalidName, "File name too long", file.name);
    if (!tooLongForTheSpool(file.name)) {
        const std::string target = directory_.newFilePath("." + file.name);
        taken = moveInto(file, target, SpoolDirectory::numberOf(lastComponent(target)));
    }
    // A rename that fails for an invalid name also retries under the shortened name.
    if (!taken && taken.status().code() == StatusCode::invalidName) taken = takeUnderShortName(file);
    if (taken) {
        // A successful take clears the file's failure count.
        failedTakes_.erase(file.name);
        return taken;
    }
    // When the spool itself cannot be written, the file is not blamed and its count stays as it
    // was.
    if (const Status spoolState = probe(); !spoolState.ok())
        reportWriteFailure(spoolState);
    else
        countFailure(file, taken.status());
    return taken;
}

void RequestSpool::countFailure(const platform::FoundFile& file, const Status& failure) {
    FailedTake& failed = failedTakes_[file.name];
    // A file that changed size or modification time starts counting again from zero.
    if (failed.modified != file.modifiedNanoseconds || failed.size != file.size)
        failed = {file.modifiedNanoseconds, file.size, 0, 0};
    if (++failed.attempts < attemptsBeforeGivingUp) return;
    failed.retryAt = platform::steadySeconds() + secondsBetweenRetakes;
    // Logged only when the count first reaches the limit; later failures after each retry only
    // push retryAt a minute on.
    if (failed.attempts == attemptsBeforeGivingUp)
        activityWindow.newLine() << "Cannot take " << file.name << " into " << dosName() << ": " << failure.reason()
                                 << "; it is left where it is";
}

bool RequestSpool::givenUp(const platform::FoundFile& file) const {
    const auto found = failedTakes_.find(file.name);
    return found != failedTakes_.end() && found->second.attempts >= attemptsBeforeGivingUp &&
           found->second.modified == file.modifiedNanoseconds && found->second.size == file.size &&
           platform::steadySeconds() < found->second.retryAt;
}

std::vector<std::shared_ptr<SpooledRequest>> RequestSpool::leftOver() {
    const std::string& directory = directory_.hostDirectory();
    std::set<std::string> names;
    std::map<std::string, RequestProgress> notes;  // by the request's first file
    // Names come back sorted in the set, and the zero-padded numbers make that the order of
    // arrival.
    for (const std::string& name : directory_.fileNames("")) {
        // Temporary files are removed and kept out of names, so they are never read as requests or
        // notes.
        if (name.ends_with(".tmp")) (void)platform::removeFile(directory + "/" + name);  // cut off by a kill
        else names.insert(name);
        if (name.ends_with(noteSuffix))
            notes[name.substr(0, name.size() - (sizeof noteSuffix - 1))] = RequestNote(directory + "/" + name).read();
    }
    // Runs before the names are sorted into request files, so moves a kill cut short are finished
    // first.
    SpoolGrowth::finishMoves(directory_, names, notes);
    std::vector<std::string> requestFiles;
    for (const std::string& name : names) {
        if (name.ends_with(".BVX")) requestFiles.push_back(name);
        if (name.ends_with(SpoolGrowth::answeredSuffix)) noteAnswered(name);
    }
    std::vector<std::shared_ptr<SpooledRequest>> requests;
    std::set<std::string> added;  // files noted as added to an earlier request
    for (const std::string& name : requestFiles) {
        if (added.count(name)) continue;
        // substr(9) drops the number and its dot: 00000012.NODE1.BVX gives NODE1.BVX.
        const SpooledFile first{name.substr(9), directory + "/" + name, SpoolDirectory::numberOf(name)};
        auto request = std::make_shared<SpooledRequest>(*this, first);
        // A request without a note gets an empty progress from operator[], keeping the name taken
        // from its file.
        const RequestProgress& progress = notes[name];
        // A name from the note replaces the shortened spool name.
        if (!progress.requestName.empty()) request->requestName_ = progress.requestName;
        for (const std::string& joined : progress.joinedFiles) {
            if (!names.count(joined)) continue;  // removed before a kill
            request->files_.push_back(directory + "/" + joined);
            added.insert(joined);
        }
        requests.push_back(std::move(request));
    }
    for (const std::string& name : names)  // a note whose request had left the spool when the server stopped
        if (name.ends_with(noteSuffix) && !names.count(name.substr(0, name.size() - (sizeof noteSuffix - 1))))
            (void)platform::removeFile(directory + "/" + name);
    return requests;
}

// 00000012.NODE1.BVX.1234.READ: the file of an answered request that may
// still grow; 1234 bytes of it were read and answered.
void RequestSpool::noteAnswered(const std::string& name) {
    // Example: 00000012.NODE1.BVX.1234.READ leaves 00000012.NODE1.BVX.1234; the last dot separates
    // 1234 bytes read, and characters 9 up to that dot give NODE1.BVX.
    const std::string kept = name.substr(0, name.size() - std::string_view(SpoolGrowth::answeredSuffix).size());
    const std::size_t dot = kept.rfind('.');
    growth_.noteAnswered({kept.substr(9, dot - 9), directory_.hostDirectory() + "/" + name},
                         std::strtoull(kept.c_str() + dot + 1, nullptr, 10));
}

Status RequestSpool::probe() { return platform::checkDirectoryWritable(directory_.hostDirectory()); }

void RequestSpool::reportWriteFailure(const Status& failure) {
    // Each failure pushes the next probe five seconds on; only the first one logs and raises
    // noserver.flg.
    nextProbeAt_ = platform::steadySeconds() + secondsBetweenProbes;
    if (blocked_) return;
    blocked_ = true;
    activityWindow.newLine() << "ERROR: the spool " << dosName() << " cannot be written (" << failure.toString()
                             << "): no request is taken or served until it can";
    raiseNoServerFlag();
}

bool RequestSpool::writable() {
    if (!blocked_) return true;
    // Between probes it answers false without touching the disc.
    if (platform::steadySeconds() < nextProbeAt_) return false;
    if (!probe().ok()) {
        nextProbeAt_ = platform::steadySeconds() + secondsBetweenProbes;
        return false;
    }
    // Unblocking logs once and lowers noserver.flg, undoing what reportWriteFailure did.
    blocked_ = false;
    activityWindow.newLine() << "The spool " << dosName() << " can be written again: requests are taken and served";
    lowerNoServerFlag();
    return true;
}
