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

#include "server/answer.h"
#include "server/noserver_flag.h"

class AnswerOutbox;
class Request;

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

// Lines 1 and 3 of both answer files.
std::string installationLine();
extern const char noticeLine[];
