// When a request file's writer is done with it. A file moved into place
// (a careful node) is ready at once; a file written in place is ready once
// no process has it open for writing and it has been quiet for the settle
// time (REQUEST_SETTLE). The server directory is watched for changes
// (inotify: local writers, smbd and nfsd alike) and asked for writers with
// a read lease; a file the watch did not see arrive (there at start, reports
// lost, a directory reached over the network) is ready only once its size
// and times are unchanged since an earlier look, the file compared with
// itself and never with the server's clock. Where writers cannot be seen,
// an empty file, a last line without its line end and a file a writer
// still had open wait ten times the settle time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_watch.h"
#include "platform/dirsearch.h"
#include "platform/file_writers.h"

// What is known of one file at one look.
struct SettleFacts {
    platform::Writers writers = platform::Writers::unknown;
    const platform::FileActivity* activity = nullptr;  // null: the watch did not see it arrive
    std::optional<double> unchangedSince;              // without the watch: since when it looks as it does
    bool endsWithLineEnd = false;                      // its last byte is a line end (false when empty)
    double now = 0;
    double settleSeconds = 1;
};

// True when the file's writer is done with it.
bool writerIsDone(const SettleFacts& facts);

// The stamps of files at earlier looks.
class StampHistory {
public:
    // Since when the file has looked as it does now; nothing at its first look or after a change.
    std::optional<double> unchangedSince(const std::string& key, const platform::FileStamp& stamp, double now);
    // Drops the files not looked at since the last call.
    void dropUnseen();
    void forget(const std::string& key) { seen_.erase(key); }

private:
    struct Seen {
        platform::FileStamp stamp;
        double since = 0;
        bool lookedAt = true;
    };
    std::map<std::string, Seen> seen_;
};

class RequestReadiness {
public:
    // Watches the server directory when it lies on this machine's disc.
    RequestReadiness();
    // A line for the log about how readiness is judged here, once; empty when there is nothing to say.
    std::string takeNotice();

    // Takes in the changes reported since it last did, dating them `now`
    // (called every pass of the main loop, so that dates are close).
    void collectChanges(double now);
    // True when the request file can be read now.
    bool ready(const platform::FoundFile& file, double now, double settleSeconds);
    // The same for a file outside the watched directory (a spooled file that grew).
    bool unwatchedReady(const std::string& hostPath, double now, double settleSeconds);
    // The server took the file, now at spooledPath: what is known of it goes.
    // When its writer was seen to close it and it has no other name (a
    // writer could open it by), it is followed until its leaving is
    // reported, so that the spool knows no writer can add to it.
    void taken(const std::string& hostPath, const std::string& spooledPath, bool onlyName);
    // The spooled files left closed (no writer had them open when they were
    // taken) since the last call.
    std::vector<std::string> takeClosedSpoolFiles();
    // Ends a look over the files: those not looked at are forgotten.
    void endLook() { stamps_.dropUnseen(); }

private:
    bool judge(const std::string& hostPath, const platform::FileActivity* activity, double now, double settleSeconds);

    platform::DirectoryWatch watch_;
    StampHistory stamps_;
    std::map<std::string, std::string> takenClosed_;  // server directory name -> spooled path, until its leaving is reported
    bool networkDirectory_ = false;
    int overflowsTold_ = 0;
    std::string notice_;
};
