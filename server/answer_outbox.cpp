/*
 * Delivers answer files into node directories, one line of answers per directory and flag name, so
 * the answers of one flag reach a node in order. Each answer waits until the node has removed the
 * previous flag. An attempt writes the bytes to a temporary file, has the answer's keeper note it,
 * then renames it onto the flag; an answer noted as sending is finished by checking the temporary
 * before renaming it. Waiting answers are kept as numbered entry files in the spool directory,
 * renamed to .SENT while sending and removed once delivered, so loadSpool can rebuild the lines
 * after a restart. deliverWaiting must be called again and again; it retries only the lines whose
 * scheduled time has come.
 */
#include "server/answer_outbox.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>

#include "discs/node_policy.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/fault_point.h"
#include "platform/letter_case.h"
#include "zavio/logwindow.h"

namespace {

// nameFor adds its own dot after the number, so callers pass entrySuffix + 1.
constexpr char entrySuffix[] = ".ANS";
constexpr char sendingSuffix[] = ".SENT";
constexpr double secondsUntilCollected = 1;  // a node collects its answers within seconds
// Used after every outcome other than notCollected.
constexpr double secondsBetweenLooks = 2;    // at a directory that is missing or cannot be written
// A watched directory that shows no change is still retried once this much time has passed.
constexpr double secondsBetweenForcedTries = 600;  // a change a network file system did not show

// queuedAt and holdSeconds_ are wall-clock seconds, while the schedule uses the steady clock.
std::int64_t hostNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Answers of the same flag to the same directory go out in order, one line each.
std::string lineKey(const Answer& answer) { return platform::upperCased(answer.comPath + "\n" + answer.flagName); }

// Four newline-ended header lines (COMPATH, temporary name, flag name, "queuedAt origin"), then
// the bytes unchanged, so the bytes may hold newlines themselves; e.g. queuedAt 12345 and origin 7
// give the line "12345 7".
std::string entryText(const Answer& answer) {
    return answer.comPath + "\n" + answer.temporaryName + "\n" + answer.flagName + "\n" +
           std::to_string(answer.queuedAt) + " " + std::to_string(answer.origin) + "\n" + answer.bytes;
}

// An entry's text; entries of earlier versions have no request number after the time.
std::optional<Answer> answerFromEntry(const std::string& text) {
    Answer answer;
    std::size_t start = 0;
    std::string fields[4];
    // Each header line must end in a newline; a text with fewer than four gives nullopt and is
    // reported as damaged.
    for (std::string& field : fields) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt;
        field = text.substr(start, end - start);
        start = end + 1;
    }
    answer.comPath = fields[0];
    answer.temporaryName = fields[1];
    answer.flagName = fields[2];
    const char* timeEnd = fields[3].data() + fields[3].size();
    const auto parsed = std::from_chars(fields[3].data(), timeEnd, answer.queuedAt);
    // When the time ends before the line does, one separator is skipped and the origin is read; an
    // older entry holding only the time leaves origin 0.
    if (parsed.ptr != timeEnd) std::from_chars(parsed.ptr + 1, timeEnd, answer.origin);
    answer.bytes = text.substr(start);
    return answer;
}

// 00000007.1234-310.SENT: the temporary file written for the entry's answer.
std::optional<platform::FlagTemporary> sendingOf(const std::string& name) {
    if (!name.ends_with(sendingSuffix)) return std::nullopt;
    // The name is eight digits and a dot (9 characters), the marks, then ".SENT" (5 characters);
    // "00000007.1234-310.SENT" gives "1234-310", so inode 1234 and size 310.
    const std::string_view marks = std::string_view(name).substr(9, name.size() - 9 - 5);
    const std::size_t dash = marks.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    platform::FlagTemporary temporary;
    std::from_chars(marks.data(), marks.data() + dash, temporary.inode);
    std::from_chars(marks.data() + dash + 1, marks.data() + marks.size(), temporary.size);
    return temporary;
}

// Renames a file of the outbox between the fault points of `step`.
Status renameEntry(const std::string& from, const std::string& to, const char* step) {
    // A failed rename carries the source path as its name.
    return platform::atFaultPoints(step, [&] { return platform::renameWithoutReplacing(from, to); }).withName(from);
}

// An entry of the outbox keeps its answer: renamed while the answer is
// renamed onto its flag, removed once it is delivered.
class OutboxEntry : public AnswerKeeper {
public:
    // path_ follows the entry through its renames; directory_ and number_ rebuild its names.
    OutboxEntry(std::string directory, std::uint32_t number, std::string path)
        : directory_(std::move(directory)), number_(number), path_(std::move(path)) {}

    // Records in the entry's name which temporary file was written, so after a restart loadSpool
    // knows the rename may have happened.
    Status noteSending(const Answer&, const platform::FlagTemporary& temporary) override {
        return moveTo(nameFor(std::to_string(temporary.inode) + "-" + std::to_string(temporary.size) + sendingSuffix),
                      "mark an outbox entry as being sent");
    }
    Status noteNotSent(const Answer&) override {
        return moveTo(nameFor(entrySuffix + 1), "mark an outbox entry as waiting again");
    }
    // A file already gone (ENOENT) counts as removed; any other failure is only logged and the
    // answer still counts as delivered.
    void delivered(const Answer&) override {
        const int error =
            platform::atFaultPoints("remove a delivered outbox entry", [&] { return ::unlink(path_.c_str()) == 0 ? 0 : errno; });
        if (error != 0 && error != ENOENT)
            activityWindow.newLine() << "ERROR: cannot remove " << path_ << " from the outbox: "
                                     << Status::fromErrno(error).reason();
    }
    // The entry already is the outbox's keeper.
    void handedToOutbox(const Answer&) override {}

private:
    std::string nameFor(const std::string& suffix) const {
        char number[16];
        // Zero-padded to eight digits and a dot, the nine characters sendingOf skips.
        std::snprintf(number, sizeof number, "%08u.", number_);
        return directory_ + "/" + number + suffix;
    }
    // path_ changes only after a successful rename, so a failed move leaves the entry under its
    // old name for the next try.
    Status moveTo(const std::string& path, const char* step) {
        const Status moved = renameEntry(path_, path, step);
        if (moved.ok()) path_ = path;
        return moved;
    }

    std::string directory_;
    std::uint32_t number_;
    std::string path_;
};

}  // namespace

AnswerOutbox::AnswerOutbox(std::string spoolDirectory) : spool_(std::move(spoolDirectory)) {}

// The answer's names in the host directory its COMPATH leads to: the
// directory is found once and checked at each use, not searched again for
// every answer; its own names are looked for in another letter case only
// when they are not there as written (one listing of the node's directory).
AnswerOutbox::AnswerFiles AnswerOutbox::filesOf(const Answer& answer) {
    // namesAsFound answers in the order asked, flag first; each part pairs the host path with the
    // DOS path used in messages.
    const std::string directory = directories_.hostDirectory(answer.comPath);
    const std::vector<std::string> found = platform::namesAsFound(directory, {answer.flagName, answer.temporaryName});
    return {{found[0], answer.flagPath()}, {found[1], answer.temporaryPath()}};
}

AnswerOutbox::Attempt AnswerOutbox::attempt(Answer& answer, Status& why) {
    if (answer.sending) return finishSending(answer, why);
    // A refusal is final: callers drop the answer instead of retrying.
    if (policy_) {
        why = policy_->mayAnswerInto(answer.comPath);
        if (!why.ok()) return Attempt::refused;
    }
    const AnswerFiles files = filesOf(answer);
    // The previous flag is still there, so the node has not collected it; nothing is written.
    if (platform::fileExists(files.flag)) return Attempt::notCollected;
    const Result<platform::FlagTemporary> written = platform::writeFlagTemporary(files.temporary, answer.bytes);
    if (!written) {
        why = written.status();
        return Attempt::failed;
    }
    if (answer.keeper) {
        const Status noted = answer.keeper->noteSending(answer, *written);
        if (!noted.ok()) {  // nothing says the temporary is there: it goes again
            removeTemporary(answer);
            why = noted;
            return Attempt::keeperFailed;
        }
    }
    // Set before the rename, so a failed rename goes through notSent and a restart after this
    // point finds the answer as sending.
    answer.sending = *written;
    const Status published = platform::publishFlag(files.temporary, files.flag);
    if (!published.ok()) return notSent(answer, published, why);
    answer.sending.reset();
    return Attempt::delivered;
}

// The temporary was written and noted before: renames it, or finds it renamed already.
AnswerOutbox::Attempt AnswerOutbox::finishSending(Answer& answer, Status& why) {
    const AnswerFiles files = filesOf(answer);
    // When the check fails, sending stays set and the next attempt checks again; a temporary
    // already gone is taken as renamed and counts as delivered.
    const Result<bool> stillThere = platform::flagTemporaryStillThere(files.temporary, *answer.sending);
    if (!stillThere) {
        why = stillThere.status();
        return Attempt::failed;
    }
    if (*stillThere) {
        const Status published = platform::publishFlag(files.temporary, files.flag);
        if (!published.ok()) return notSent(answer, published, why);
    }
    answer.sending.reset();
    return Attempt::delivered;
}

// The rename failed: noted first, then the temporary goes. While that cannot
// be noted, temporary and note stay as they are and are tried again.
AnswerOutbox::Attempt AnswerOutbox::notSent(Answer& answer, const Status& published, Status& why) {
    if (answer.keeper) {
        const Status noted = answer.keeper->noteNotSent(answer);
        if (!noted.ok()) {
            why = noted;
            return Attempt::keeperFailed;
        }
    }
    // Cleared only after noteNotSent succeeded; while that fails, the next attempt goes through
    // finishSending again.
    answer.sending.reset();
    removeTemporary(answer);
    // The flag appeared between the check and the rename: the answer waits for collection like any
    // other.
    if (published.code() == StatusCode::alreadyExists) return Attempt::notCollected;
    why = published;
    return Attempt::failed;
}

void AnswerOutbox::removeTemporary(const Answer& answer) {
    const std::string path = filesOf(answer).temporary.hostPath;
    // The result is ignored; the answer is tried again either way.
    platform::atFaultPoints("remove an answer's temporary file", [&] { return ::unlink(path.c_str()); });
}

Result<std::string> AnswerOutbox::writeEntry(const Answer& answer) {
    // The entry is written whole under a .tmp name and only then renamed to its .ANS name, so
    // loadSpool never reads half an entry; it removes any .tmp it finds. Up to 1000 names are
    // tried.
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string path = spool_.newFilePath(entrySuffix);
        const std::string temporary = path + ".tmp";
        int error = 0;
        const platform::NewFile created = platform::atFaultPoints("write an outbox entry", [&] {
            const platform::NewFile outcome = platform::createNewFile(temporary, entryText(answer));
            // errno is taken at once, before other calls can change it.
            error = errno;
            return outcome;
        });
        if (created == platform::NewFile::exists) continue;
        if (created == platform::NewFile::failed) return Status::fromErrno(error, spool_.dosName());
        const Status moved = renameEntry(temporary, path, "rename an outbox entry into place");
        if (moved.ok()) return path;
        (void)platform::removeFile(temporary);
        return moved;
    }
    return Status(StatusCode::alreadyExists, "no free name", spool_.dosName());
}

// An answer that waits is kept by an entry of the outbox, so its request can
// leave the spool; while the outbox cannot be written its request keeps it.
void AnswerOutbox::keepInOutbox(Answer& answer) {
    // An answer being sent keeps the keeper that noted its temporary; one kept by an entry needs
    // no second one.
    if (answer.sending || dynamic_cast<const OutboxEntry*>(answer.keeper.get()) != nullptr) return;
    const Result<std::string> path = writeEntry(answer);
    if (!path) {
        // Reported once until the outbox can be written again, which is then logged.
        if (!outboxFailureReported_)
            activityWindow.newLine() << "ERROR: cannot keep the answer to " << answer.flagPath() << " in "
                                     << spool_.dosName() << ": " << path.status().reason()
                                     << (answer.keeper ? "; its request stays in the spool until it is delivered" : "");
        outboxFailureReported_ = true;
        return;
    }
    if (outboxFailureReported_) activityWindow.newLine() << spool_.dosName() << " can be written again";
    outboxFailureReported_ = false;
    const std::uint32_t number = SpoolDirectory::numberOf(path->substr(path->rfind('/') + 1));
    auto entry = std::make_shared<OutboxEntry>(spool_.hostDirectory(), number, *path);
    // The old keeper is told first, so the request can leave the spool, and is then replaced.
    if (answer.keeper) answer.keeper->handedToOutbox(answer);
    answer.keeper = std::move(entry);
}

std::string AnswerOutbox::heldTooLong() const {
    // For holdSeconds_ 172800 this gives "not delivered within 48 hours"; integer division drops
    // part of an hour.
    return "not delivered within " + std::to_string(holdSeconds_ / 3600) + " hours";
}

bool AnswerOutbox::tooOld(const Answer& answer) const {
    // An answer whose rename is uncertain is never too old, so it is never dropped mid-send.
    return !answer.sending && hostNow() - answer.queuedAt >= holdSeconds_;
}

void AnswerOutbox::dropFirst(Line& line, const std::string& why) {
    const Answer& answer = line.answers.front();
    activityWindow.newLine() << "Answer to " << answer.flagPath() << " dropped: " << why;
    // A dropped answer's keeper is released as for a delivered one.
    if (answer.keeper) answer.keeper->delivered(answer);
    line.answers.pop_front();
}

void AnswerOutbox::report(Line& line, const Answer& answer, Attempt outcome, const Status& why) {
    // Waiting for collection is normal and never reported; reported is cleared when an answer of
    // the line is delivered.
    if (outcome == Attempt::notCollected || line.reported) return;
    line.reported = true;  // said once; tried again on the line's schedule
    if (outcome == Attempt::keeperFailed)
        activityWindow.newLine() << "ERROR: cannot send " << answer.flagPath() << ": " << why.toString();
    else if (why.code() == StatusCode::alreadyExists)
        activityWindow.newLine() << "ERROR: " << answer.temporaryPath() << " was not made by the server; it is left alone";
    else
        activityWindow.newLine() << "ERROR: cannot open " << answer.flagPath() << ": " << why.reason();
}

// Erasing the old (time, key) pair first keeps at most one pair per line; at now 100 a
// notCollected outcome gives 101, any other 102.
void AnswerOutbox::schedule(const std::string& key, Line& line, Attempt outcome, double now) {
    schedule_.erase({line.nextAttempt, key});
    line.lastOutcome = outcome;
    line.nextAttempt = now + (outcome == Attempt::notCollected ? secondsUntilCollected : secondsBetweenLooks);
    schedule_.insert({line.nextAttempt, key});
}

// Tries the first answer of the line. Its directory is looked at first, so a
// change made while the attempt fails is seen at the next look.
AnswerOutbox::Attempt AnswerOutbox::attemptFirst(Line& line, double now, Status& why) {
    Answer& first = line.answers.front();
    // The stamp is taken before the attempt, so a change made during it counts at the next look.
    platform::DirectoryStamp directory(directories_.hostDirectory(first.comPath));
    const Attempt outcome = attempt(first, why);
    line.watch.reset();
    // Only these two outcomes wait for the directory to change; the others retry on the plain
    // schedule.
    if (outcome == Attempt::notCollected || outcome == Attempt::failed) {
        line.watch = std::move(directory);
        line.forceAt = now + secondsBetweenForcedTries;
    }
    return outcome;
}

void AnswerOutbox::send(Answer answer) {
    answer.queuedAt = hostNow();
    const std::string key = lineKey(answer);
    const auto waiting = lines_.find(key);
    // Only the first answer of a line is ever tried, which keeps one flag's answers in order.
    if (waiting != lines_.end() && !waiting->second.answers.empty()) {  // it waits behind those
        keepInOutbox(answer);
        waiting->second.answers.push_back(std::move(answer));
        return;
    }
    Line& line = lines_[key];
    line.answers.push_back(std::move(answer));
    Status why;
    const double now = platform::steadySeconds();
    const Attempt outcome = attemptFirst(line, now, why);
    if (outcome == Attempt::delivered) {
        Answer& delivered = line.answers.front();
        if (delivered.keeper) delivered.keeper->delivered(delivered);
        lines_.erase(key);
        return;
    }
    // A refusal is logged by dropFirst instead.
    if (outcome != Attempt::refused) report(line, line.answers.front(), outcome, why);
    if (outcome == Attempt::refused || tooOld(line.answers.front())) {
        dropFirst(line, outcome == Attempt::refused ? why.reason() : heldTooLong());
        lines_.erase(key);
        return;
    }
    // Kept in the outbox before scheduling, so its request can leave the spool while it waits.
    keepInOutbox(line.answers.front());
    schedule(key, line, outcome, now);
}

void AnswerOutbox::handOverKept(Line& line) {
    // outboxFailureReported_ is set only while the outbox cannot be written; the handing over
    // stops at the first failure.
    if (!outboxFailureReported_) return;  // every waiting answer is in the outbox already
    for (Answer& answer : line.answers) {
        keepInOutbox(answer);
        if (outboxFailureReported_) return;
    }
}

void AnswerOutbox::tryLine(const std::string& key, Line& line, double now) {
    handOverKept(line);
    // The watched directory did not change and the forced retry is not due, so the line is
    // rescheduled without touching the disc.
    if (line.watch && !line.watch->changed() && now < line.forceAt) {  // nothing to try again for yet
        schedule(key, line, line.lastOutcome, now);
        return;
    }
    // Only a drop loops, trying the next answer at once; a delivery or any other outcome ends this
    // pass.
    while (!line.answers.empty()) {
        Answer& first = line.answers.front();
        Status why;
        const Attempt outcome = attemptFirst(line, now, why);
        if (outcome == Attempt::delivered) {
            if (first.keeper) first.keeper->delivered(first);
            line.answers.pop_front();
            line.reported = false;
            // An emptied line gets no new pair; deliverWaiting erases it.
            if (!line.answers.empty()) schedule(key, line, Attempt::notCollected, now);  // the next waits for collection
            return;
        }
        if (outcome == Attempt::refused || tooOld(first)) {
            dropFirst(line, outcome == Attempt::refused ? why.reason() : heldTooLong());
            continue;
        }
        report(line, first, outcome, why);
        schedule(key, line, outcome, now);
        return;
    }
}

void AnswerOutbox::deliverWaiting() {
    const double now = platform::steadySeconds();
    // Due pairs are taken in time order and erased before tryLine, which adds a new one through
    // schedule when the line still waits; a key whose line is gone is skipped.
    while (!schedule_.empty() && schedule_.begin()->first <= now) {
        const std::string key = schedule_.begin()->second;
        schedule_.erase(schedule_.begin());
        const auto line = lines_.find(key);
        if (line == lines_.end()) continue;
        tryLine(key, line->second, now);
        if (line->second.answers.empty()) lines_.erase(line);
    }
}

void AnswerOutbox::placeWaiting(Answer answer, bool first) {
    const std::string key = lineKey(answer);
    Line& line = lines_[key];
    if (first) line.answers.push_front(std::move(answer));
    else line.answers.push_back(std::move(answer));
    // A line already holding answers has its pair; only a new one is scheduled, due now.
    if (line.answers.size() == 1) {  // tried at the next pass
        line.nextAttempt = platform::steadySeconds();
        schedule_.insert({line.nextAttempt, key});
    }
}

// An answer from the spool is tried once at once; when it waits it goes ahead of the answers
// already in its line.
void AnswerOutbox::resume(Answer answer) {
    answer.queuedAt = hostNow();
    Status why;
    if (attempt(answer, why) == Attempt::delivered) {
        if (answer.keeper) answer.keeper->delivered(answer);
        return;
    }
    placeWaiting(std::move(answer), true);
}

void AnswerOutbox::dropWaiting(const std::string& comPath, std::uint32_t origin, const std::string& flagName) {
    const auto line = lines_.find(platform::upperCased(comPath + "\n" + flagName));
    if (line == lines_.end()) return;
    auto& answers = line->second.answers;
    for (auto it = answers.begin(); it != answers.end();) {
        // An answer being sent stays, since its rename may already have happened.
        if (it->origin != origin || it->sending) {
            ++it;
            continue;
        }
        if (it->keeper) it->keeper->delivered(*it);
        it = answers.erase(it);
    }
    // An emptied line loses its schedule pair too, so deliverWaiting finds no stale key.
    if (answers.empty()) {
        schedule_.erase({line->second.nextAttempt, line->first});
        lines_.erase(line);
    }
}

void AnswerOutbox::loadSpool() {
    const std::string& directory = spool_.hostDirectory();
    for (const std::string& name : spool_.fileNames("")) {
        const std::string path = directory + "/" + name;
        if (name.ends_with(".tmp")) {  // an entry cut off by a kill
            (void)platform::removeFile(path);
            continue;
        }
        const std::optional<platform::FlagTemporary> sending = sendingOf(name);
        if (!sending && !name.ends_with(entrySuffix)) continue;
        const std::optional<std::string> text = platform::readFileBytes(path);
        // errno is read right after readFileBytes failed, before anything else can change it.
        const std::string unread = text ? "it is damaged" : Status::fromErrno(errno).reason();
        std::optional<Answer> answer = text ? answerFromEntry(*text) : std::nullopt;
        if (!answer) {
            activityWindow.newLine() << "ERROR: cannot read the waiting answer " << path << ": " << unread;
            continue;
        }
        answer->sending = sending;
        answer->keeper = std::make_shared<OutboxEntry>(directory, SpoolDirectory::numberOf(name), path);
        // A .SENT entry goes to the front, since its rename may already have happened.
        placeWaiting(std::move(*answer), sending.has_value());
    }
    // A response handed over before a kill goes first: its request's download-start file is dropped.
    for (auto& [key, line] : lines_)
        for (const Answer& answer : line.answers)
            if (answer.flagName == responseFlag && answer.origin != 0)
                dropWaiting(answer.comPath, answer.origin, downloadStartFlag);
}

// Answers still kept by their requests do not count, only those kept by an outbox entry.
bool AnswerOutbox::holds(std::uint32_t origin, const std::string& flagName) const {
    for (const auto& [key, line] : lines_)
        for (const Answer& answer : line.answers)
            if (answer.origin == origin && answer.flagName == flagName &&
                dynamic_cast<const OutboxEntry*>(answer.keeper.get()) != nullptr)
                return true;
    return false;
}

std::uint32_t AnswerOutbox::highestOrigin() const {
    // Stays 0 when nothing waits or no answer knows its request.
    std::uint32_t highest = 0;
    for (const auto& [key, line] : lines_)
        for (const Answer& answer : line.answers) highest = std::max(highest, answer.origin);
    return highest;
}

std::size_t AnswerOutbox::waitingCount() const {
    std::size_t count = 0;
    for (const auto& [key, line] : lines_) count += line.answers.size();
    return count;
}
