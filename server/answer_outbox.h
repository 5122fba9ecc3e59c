// The answers on their way to the nodes. An answer goes out at once unless an
// answer of the same flag for the same directory waits before it; one that
// cannot go waits, in order, in a line of its own directory and flag, kept on
// disc by an entry of the outbox CTL\OUTBOX (or, while the outbox cannot be
// written, by its request, which then stays in the spool). A line waits on its
// directory: a second or two after a failed attempt it looks whether the
// directory changed (the node collected its last answer, the directory
// appeared or became writable) and tries again only then, or after ten
// minutes in any case, so answers that wait cost next to nothing until
// something changes. An answer that waits longer than the hold limit is
// dropped with a log line.
//
// An outbox entry is a file 00000007.ANS: the directory, the temporary and
// flag names, the time it was first sent and the number of the request it
// answers on a line each, then the answer's bytes. It is written under a .tmp
// name and renamed into place; while its answer is being renamed onto the
// flag, the entry is named 00000007.<inode>-<size>.SENT after the temporary
// file written for it, so a restart can tell whether the rename happened.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/status.h"
#include "platform/directory_stamp.h"
#include "platform/dosfile.h"
#include "platform/known_directories.h"
#include "server/answer.h"
#include "server/spool_directory.h"

class NodePolicy;

class AnswerOutbox {
public:
    // The spool directory (DOS name, no trailing backslash) keeps waiting answers across restarts.
    explicit AnswerOutbox(std::string spoolDirectory);

    void setHoldHours(int hours) { holdSeconds_ = static_cast<std::int64_t>(hours) * 3600; }
    // Answers go only where the policy lets nodes have them, looked at again
    // at each delivery (a node directory may have become a link meanwhile).
    void setPolicy(const NodePolicy& policy) {
        policy_ = &policy;
        directories_ = platform::KnownDirectories();  // a new drive map may put a node's directory elsewhere
    }
    // Delivers the answer now when no answer of its line waits; else it waits at the end of its line.
    void send(Answer answer);
    // Takes up an answer that its keeper noted as being renamed before a
    // restart: finishes the rename, or finds it done; else it waits first in its line.
    void resume(Answer answer);
    // Drops the waiting answers of this flag in this directory to request `origin` (its response goes first).
    void dropWaiting(const std::string& comPath, std::uint32_t origin, const std::string& flagName);
    // Tries the lines whose turn has come (main loop: every pass; costs nothing until then).
    void deliverWaiting();
    // Start-up: takes up the answers an earlier run left in the outbox.
    void loadSpool();
    // True when an answer of this flag to request `origin` waits in the outbox.
    bool holds(std::uint32_t origin, const std::string& flagName) const;
    // The highest request number that a waiting answer answers.
    std::uint32_t highestOrigin() const;
    std::size_t waitingCount() const;

private:
    enum class Attempt { delivered, notCollected, failed, keeperFailed, refused };
    struct Line {
        std::deque<Answer> answers;
        double nextAttempt = 0;  // when it looks again (steady seconds)
        double forceAt = 0;      // when it tries again even if nothing changed
        Attempt lastOutcome = Attempt::notCollected;
        std::optional<platform::DirectoryStamp> watch;  // its directory, while a change there is what it waits for
        bool reported = false;  // its failure has been logged
    };

    // The host names of an answer's flag and temporary file, in its directory as found last (re-checked).
    struct AnswerFiles {
        platform::ExactPath flag, temporary;
    };
    AnswerFiles filesOf(const Answer& answer);
    Attempt attemptFirst(Line& line, double now, Status& why);
    Attempt attempt(Answer& answer, Status& why);
    Attempt finishSending(Answer& answer, Status& why);
    Attempt notSent(Answer& answer, const Status& published, Status& why);
    void removeTemporary(const Answer& answer);
    void keepInOutbox(Answer& answer);
    // Answers their requests kept while the outbox could not be written go to it now, if it can.
    void handOverKept(Line& line);
    Result<std::string> writeEntry(const Answer& answer);
    bool tooOld(const Answer& answer) const;
    std::string heldTooLong() const;
    void dropFirst(Line& line, const std::string& why);
    void tryLine(const std::string& key, Line& line, double now);
    void schedule(const std::string& key, Line& line, Attempt outcome, double now);
    void report(Line& line, const Answer& answer, Attempt outcome, const Status& why);
    void placeWaiting(Answer answer, bool first);

    SpoolDirectory spool_;
    std::map<std::string, Line> lines_;                   // by directory and flag
    std::set<std::pair<double, std::string>> schedule_;  // lines by the time of their next attempt
    std::int64_t holdSeconds_ = 24 * 3600;
    const NodePolicy* policy_ = nullptr;
    bool outboxFailureReported_ = false;
    platform::KnownDirectories directories_;  // the answer directories named so far
};
