// Lines a node added to a request file after the server had read it (its
// writer still held the file open, or opened it in the instant the server
// took it). The server notices that the spooled file grew and, once its
// writer is done, the added lines become a request file of their own in the
// spool; the file they grew in keeps only what had been read. A spooled file
// that holds lines not yet read, or that a writer still holds open, is never
// deleted: when its request is answered first it stays, renamed to say how
// much of it was read (00000012.NODE1.BVX.1234.READ), which a restart honours.
//
// Moving the lines is noted before it is done, so that a kill part way
// through leaves what a restart finishes, never lines served twice: for a
// file of a request in the queue, in the request's note (the file keeps 1234
// bytes, the rest goes to spool file 13); for a file kept as answered, in its
// name (...1234.READ.13.MOVE). The new file appears whole.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/request_note.h"
#include "server/spooled_file.h"

class RequestReadiness;
class SpoolDirectory;

// Lines added to a spooled file, now a spool file of their own.
struct GrownLines {
    SpooledFile added;   // the new spool file, under the request's name
    std::string grewIn;  // the spooled file they were added to
};

class SpoolGrowth {
public:
    // The server has read the first `bytes` of the spooled file, a file of the request with that note.
    void noteRead(const SpooledFile& file, std::uint64_t bytes, const RequestNote& note);
    // A file an earlier run answered while it still grew: `bytes` of it were read.
    void noteAnswered(const SpooledFile& file, std::uint64_t bytes);
    // No writer had the spooled file open when it was taken: it cannot grow.
    void writerClosed(const std::string& hostPath);
    // The file's request is answered: true when the file may be deleted now;
    // otherwise it is kept as answered, up to what was read.
    bool mayRemove(const std::string& hostPath);
    // The added lines of spooled files whose writer is done, each written
    // into a new spool file of `directory`.
    std::vector<GrownLines> takeAddedLines(SpoolDirectory& directory, RequestReadiness& readiness, double now,
                                           double settleSeconds);

    // Start-up: finishes the moves a kill cut off. `names` are the spool's
    // numbered files (those made here are added); `notes` what each request's note says, by its first file.
    static void finishMoves(SpoolDirectory& directory, std::set<std::string>& names,
                            const std::map<std::string, RequestProgress>& notes);

    // The suffix of a file kept as answered, and of one whose added lines are being moved.
    static constexpr char answeredSuffix[] = ".READ";
    static constexpr char movingSuffix[] = ".MOVE";

private:
    struct Tracked {
        std::string requestName;
        std::uint64_t bytesRead = 0;
        bool answered = false;  // its request has its answer: the file stays only for its added lines
        RequestNote note;       // while it is not: the note of its request
        bool closed = false;    // no writer had it open when it was taken: it cannot grow
    };
    bool moveAddedLines(SpoolDirectory& directory, std::string& path, const Tracked& tracked, const std::string& bytes,
                        std::vector<GrownLines>& grown);

    std::map<std::string, Tracked> files_;  // by host path
};
