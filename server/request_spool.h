// The request spool, CTL\QUEUE: a request file read by the server is moved
// here (a rename: the node sees its file go, as before) and stays until its
// answer is on disc, delivered into the node's directory or kept in the
// outbox, so a kill, a crash or a power cut loses no request. Files are named
// by a running number, then the request's name (00000012.NODE1.BVX), so the
// order of arrival survives a restart; a name too long for that is taken
// under a shortened one, its real name noted. Beside the first file of each
// request lies its note (request_note.h).
//
// When the spool cannot be written the server says so once, raises
// noserver.flg, and takes and serves no request until it can (a command
// whose result cannot be noted would run again after a restart). Lines a
// node added to a spooled file after it was read are read apart
// (spool_growth.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/dirsearch.h"
#include "server/answer.h"
#include "server/request_note.h"
#include "server/spool_directory.h"
#include "server/spool_growth.h"
#include "server/spooled_file.h"

class RequestReadiness;
class RequestSpool;

// A request in the spool: its files (the first, then those added to it), its
// note, and its number. It keeps the request's answers on disc until they
// are delivered or handed to the outbox.
class SpooledRequest : public AnswerKeeper {
public:
    SpooledRequest(RequestSpool& spool, const SpooledFile& first);

    std::uint32_t number() const { return number_; }
    const std::string& requestName() const { return requestName_; }
    const RequestNote& note() const { return note_; }
    const std::vector<std::string>& files() const { return files_; }
    // A later file of the same name, added to this request (and noted, so a restart adds it again).
    Status addFile(const SpooledFile& file);
    // The request leaves the spool: its files go (one that may still grow is
    // kept as answered, up to what was read), then its note. Said in the log when it cannot.
    void release();

    Status noteSending(const Answer& answer, const platform::FlagTemporary& temporary) override;
    Status noteNotSent(const Answer& answer) override;
    void delivered(const Answer& answer) override;
    void handedToOutbox(const Answer& answer) override;

private:
    friend class RequestSpool;
    Status reported(Status status) const;

    RequestSpool& spool_;
    std::uint32_t number_;
    std::string requestName_;
    std::vector<std::string> files_;
    RequestNote note_;
};

class RequestSpool {
public:
    explicit RequestSpool(std::string directoryDosName);

    const std::string& dosName() const { return directory_.dosName(); }
    // Moves a request file into the spool under the next number; a failure says why.
    Result<SpooledFile> take(const platform::FoundFile& file);
    // True when taking this file failed often enough to leave it where it is:
    // said once in the log, then passed over while it stays unchanged (tried
    // again once a minute, without a word, in case the cause went away).
    bool givenUp(const platform::FoundFile& file) const;
    // The requests an earlier run left, in order of arrival, each with the
    // files added to it; what a kill left half made (a note without its
    // request, temporary files) is removed.
    std::vector<std::shared_ptr<SpooledRequest>> leftOver();
    // New requests are numbered above `number` (the outbox's answers name theirs).
    void reserveNumbersUpTo(std::uint32_t number) { directory_.reserveNumbersUpTo(number); }
    // The server has read the first `bytes` of the spooled file, a file of that request.
    void noteRead(const SpooledFile& file, std::uint64_t bytes, const SpooledRequest& request) {
        growth_.noteRead(file, bytes, request.note());
    }
    // No writer had the spooled file open when it was taken: nothing can be added to it.
    void writerClosed(const std::string& hostPath) { growth_.writerClosed(hostPath); }
    // Lines added to spooled files after they were read, once their writer
    // is done: each a new spool file, to be read as a request file.
    std::vector<GrownLines> takeAddedLines(RequestReadiness& readiness, double now, double settleSeconds) {
        return growth_.takeAddedLines(directory_, readiness, now, settleSeconds);
    }

    // A write into the spool failed: said once on the console and in the log,
    // noserver.flg raised, and nothing is taken or served until it can be written.
    void reportWriteFailure(const Status& failure);
    // False while the spool cannot be written; tried again every few seconds.
    bool writable();

private:
    struct FailedTake {
        std::int64_t modified = 0;
        std::uint64_t size = 0;
        int attempts = 0;
        double retryAt = 0;  // steady seconds, once given up
    };
    Result<SpooledFile> moveInto(const platform::FoundFile& file, const std::string& target, std::uint32_t number);
    Result<SpooledFile> takeUnderShortName(const platform::FoundFile& file);
    bool tooLongForTheSpool(const std::string& requestName);
    void countFailure(const platform::FoundFile& file, const Status& failure);
    void noteAnswered(const std::string& name);
    Status probe();

    friend class SpooledRequest;

    SpoolDirectory directory_;
    SpoolGrowth growth_;
    std::map<std::string, FailedTake> failedTakes_;  // by name in the server directory
    bool blocked_ = false;
    double nextProbeAt_ = 0;
    long longestName_ = 0;  // the spool's file system's longest name; 0 until asked
};
