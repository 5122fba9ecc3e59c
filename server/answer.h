// One answer file on its way to a node directory, and what keeps it on disc
// until it is delivered: what the answers, their outbox and the spool share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "platform/dosfile.h"

class AnswerKeeper;

// One flag file's text on its way to a node directory.
struct Answer {
    std::string comPath;        // the node directory, ending in a backslash
    std::string temporaryName;  // e.g. response.tmp
    std::string flagName;       // e.g. response.flg
    std::string bytes;          // DOS text
    std::int64_t queuedAt = 0;  // host time (seconds since the epoch) it was first sent
    std::uint32_t origin = 0;   // spool number of the request it answers; 0 when unknown
    // Written under its temporary name and noted, the rename not yet known to have happened.
    std::optional<platform::FlagTemporary> sending;
    std::shared_ptr<AnswerKeeper> keeper;  // what keeps it on disc until it is delivered

    std::string flagPath() const { return comPath + flagName; }
    std::string temporaryPath() const { return comPath + temporaryName; }
};

// What keeps an answer on disc until it is delivered: the request's note in
// the spool, or an entry of the outbox.
class AnswerKeeper {
public:
    virtual ~AnswerKeeper() = default;
    // Notes that the answer lies whole under its temporary name, about to be renamed.
    virtual Status noteSending(const Answer& answer, const platform::FlagTemporary& temporary) = 0;
    // Notes that it was not renamed (its temporary file is removed next).
    virtual Status noteNotSent(const Answer& answer) = 0;
    // The answer is delivered, or dropped: it is kept no longer.
    virtual void delivered(const Answer& answer) = 0;
    // The answer is kept by an entry of the outbox from now on.
    virtual void handedToOutbox(const Answer& answer) = 0;
};

// The flag file names of the two answers.
extern const char responseFlag[];
extern const char downloadStartFlag[];
