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

class Request;

// A request file kept in the spool.
struct SpooledFile {
    std::string requestName;  // the name it had in the server directory (NODE1.BVX)
    std::string hostPath;     // where it is now
};

class RequestSpool {
public:
    explicit RequestSpool(std::string directoryDosName);

    // Moves a request file into the spool; empty hostPath when it could not be moved.
    SpooledFile take(const std::string& hostPath, const std::string& requestName);
    // The files left by an earlier run, in order of arrival.
    std::vector<SpooledFile> leftOver();
    // Notes the results of the request's commands that have run so far.
    void recordProgress(const Request& request) const;
    // The results of commands that had run before a restart; empty when none.
    std::vector<std::string> progressOf(const Request& request) const;
    // Removes the request's files and progress: its turn has ended and its answer is written.
    void release(const Request& request) const;

private:
    static std::string progressPath(const Request& request);

    SpoolDirectory directory_;
};
