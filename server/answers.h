// Answers to requesters: the download-start and response files written into
// a request's answer directory, and noserver.flg in the server directory.
//
// An answer is written under a .tmp name and renamed to .flg when complete;
// the rename never replaces. An answer that cannot be delivered now (the
// node has not collected the previous one, or its directory cannot be
// written) waits in the outbox, in memory and in a spool file of its own,
// and is delivered in order, one flag after the other, as soon as it can.
// An answer that waits longer than the hold limit is dropped with a log line.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include "server/spool_directory.h"

class NodePolicy;
class Request;

// One flag file's text on its way to a node directory.
struct Answer {
    std::string comPath;        // the node directory, ending in a backslash
    std::string temporaryName;  // e.g. response.tmp
    std::string flagName;       // e.g. response.flg
    std::string bytes;          // DOS text
    std::int64_t queuedAt = 0;  // host time (seconds since the epoch) it was first sent
    std::string spoolName;      // host path of its file in the spool while it waits; empty before
    bool reported = false;      // its failure to be written has been logged
};

class AnswerOutbox {
public:
    // The spool directory (DOS name, no trailing backslash) keeps waiting answers across restarts.
    explicit AnswerOutbox(std::string spoolDirectory);

    void setHoldHours(int hours) { holdSeconds_ = static_cast<std::int64_t>(hours) * 3600; }
    // Answers go only where the policy lets nodes have them, looked at again
    // at each delivery (a node directory may have become a link meanwhile).
    void setPolicy(const NodePolicy& policy) { policy_ = &policy; }
    // Delivers the answer now when no answer for the same flag waits before it; else it waits.
    void send(Answer answer);
    // One attempt at each waiting answer, in order (main loop: every pass).
    void deliverWaiting();
    // Takes up the answers left in the spool by an earlier run (start-up).
    void loadSpool();
    std::size_t waitingCount() const { return waiting_.size(); }

private:
    enum class Attempt { delivered, waits, dropped };
    Attempt attempt(Answer& answer);
    bool waitsBefore(const Answer& answer) const;
    void spool(Answer& answer);
    void unspool(const Answer& answer);

    SpoolDirectory spool_;
    std::list<Answer> waiting_;
    std::int64_t holdSeconds_ = 24 * 3600;
    const NodePolicy* policy_ = nullptr;
};

void writeDownloadStart(AnswerOutbox& outbox, const Request& request);
void writeResponse(AnswerOutbox& outbox, const Request& request);

void raiseNoServerFlag();
void lowerNoServerFlag();

// Lines 1 and 3 of both answer files.
std::string installationLine();
extern const char noticeLine[];
