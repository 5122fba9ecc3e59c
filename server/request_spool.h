// The request spool, CTL\QUEUE: a request file read by the server is moved
// here (a rename: the node sees its file go, as before) and stays until the
// request's answer is written, so a kill, a crash or a power cut loses no
// request. Files are named by a running number, then the request's name
// (00000012.NODE1.BVX), so the order of arrival survives a restart. Beside
// them, a request's progress (the results of the commands that have run)
// lets a restarted server go on from the first command not yet done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "server/spool_directory.h"
#include "server/spool_growth.h"
#include "server/spooled_file.h"

class Request;
class RequestReadiness;

class RequestSpool {
public:
    explicit RequestSpool(std::string directoryDosName);

    // Moves a request file into the spool; empty hostPath when it could not be moved.
    SpooledFile take(const std::string& hostPath, const std::string& requestName);
    // The files left by an earlier run, in order of arrival (files kept only
    // for lines added after their request was answered are watched for those).
    std::vector<SpooledFile> leftOver();
    // The server has read the first `bytes` of the spooled file.
    void noteRead(const SpooledFile& file, std::uint64_t bytes) { growth_.noteRead(file, bytes); }
    // Lines added to spooled files after they were read, once their writer
    // is done: each a new spool file, to be read as a request file.
    std::vector<GrownLines> takeAddedLines(RequestReadiness& readiness, double now, double settleSeconds) {
        return growth_.takeAddedLines(directory_, readiness, now, settleSeconds);
    }
    // Notes the results of the request's commands that have run so far.
    void recordProgress(const Request& request) const;
    // The results of commands that had run before a restart; empty when none.
    std::vector<std::string> progressOf(const Request& request) const;
    // Removes the request's files and progress: its turn has ended and its
    // answer is written. A file with lines not yet read stays for them.
    void release(const Request& request);

private:
    static std::string progressPath(const Request& request);

    SpoolDirectory directory_;
    SpoolGrowth growth_;
};
