// Lines a node added to a request file after the server had read it (its
// writer still held the file open, or opened it in the instant the server
// took it). The server notices that the spooled file grew and, once its
// writer is done, the added lines become a request file of their own in the
// spool; the file they grew in keeps only what had been read. A spooled file
// that holds lines not yet read, or that a writer still holds open, is never
// deleted: when its request is answered first it stays, renamed to say how
// much of it was read (00000012.NODE1.BVX.1234.READ), which a restart honours.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
    // The server has read the first `bytes` of the spooled file.
    void noteRead(const SpooledFile& file, std::uint64_t bytes);
    // A file an earlier run answered while it still grew: `bytes` of it were read.
    void noteAnswered(const SpooledFile& file, std::uint64_t bytes);
    // The file's request is answered: true when the file may be deleted now;
    // otherwise it is kept as answered, up to what was read.
    bool mayRemove(const std::string& hostPath);
    // The added lines of spooled files whose writer is done, each written
    // into a new spool file of `directory`.
    std::vector<GrownLines> takeAddedLines(SpoolDirectory& directory, RequestReadiness& readiness, double now,
                                           double settleSeconds);

    // The suffix of a file kept as answered.
    static constexpr char answeredSuffix[] = ".READ";

private:
    struct Tracked {
        std::string requestName;
        std::uint64_t bytesRead = 0;
        bool answered = false;  // its request has its answer: the file stays only for its added lines
    };

    std::map<std::string, Tracked> files_;  // by host path
};
