// Answers to requesters: the download-start and response files written into
// a request's answer directory, and noserver.flg in the server directory.
//
// An answer is written whole under its .tmp name, flushed, and renamed to
// .flg; the rename never replaces, and it is the only way an answer appears.
// Between the two steps whoever keeps the answer on disc (the request's note
// in the spool, or its entry in the outbox) notes the temporary file it
// wrote, so that after a kill the server can tell whether the rename
// happened: an answer is delivered exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "platform/dosfile.h"

class AnswerKeeper;
class AnswerOutbox;
class Request;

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

// Sends the download-start file of a request; its spool keeps it meanwhile.
void writeDownloadStart(AnswerOutbox& outbox, const Request& request);
// Sends the response file of a request whose last command has run; a
// download-start file of it still waiting is dropped, never to come after.
void writeResponse(AnswerOutbox& outbox, const Request& request);
// The two answers of a request, kept by its spool and naming its number.
Answer downloadStartAnswer(const Request& request);
Answer responseAnswer(const Request& request);
// The response's text for a request (lines 1 to 4, then each command's result).
std::string responseText(const Request& request);
// The download-start file's text.
std::string downloadStartText();

void raiseNoServerFlag();
void lowerNoServerFlag();

// Lines 1 and 3 of both answer files.
std::string installationLine();
extern const char noticeLine[];
