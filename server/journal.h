// The journal: without a terminal, the activity window's lines also go to
// standard output with a time stamp, each line whole, so a service manager's
// journal shows what the server does. A line is shown when it is finished,
// and the line still open is shown when the server goes idle, so the last
// message never waits for the next one. Lines are written out together: at
// once when the server goes idle, else once the oldest has waited
// `flushIfOlderThan` (a burst of requests costs a write per many lines, not
// one per line). While the journal is attached,
// programs the server starts write to standard error instead of standard
// output, so their output is never taken for the server's own lines. The
// journal starts with a line saying what the server runs on and ends with
// one saying why it stopped. When standard output is systemd's journal
// itself (JOURNAL_STREAM names it), which stamps every line, the lines carry
// no time stamp of their own.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// What the start line tells.
struct JournalStart {
    std::string version;
    std::string serverDirectory;
    std::vector<std::string> driveMap;  // "D: /srv/cdrom" ..., as in effect
    long driveTableRows = 0;  // -1: unreadable
    long indexedDiscs = 0;    // rows whose index table can be searched; -1: unreadable
};

class ActivityJournal {
public:
    ActivityJournal() = default;
    ActivityJournal(const ActivityJournal&) = delete;
    ActivityJournal& operator=(const ActivityJournal&) = delete;

    // Starts echoing the activity window; from now on standard output of
    // this process and its children is standard error, the journal keeps
    // the original standard output for itself.
    void attach();
    bool attached() const { return attached_; }
    void showOpenLine();     // called when the server goes idle and at the end; writes out what waits
    // Writes out the lines waiting when the oldest has waited this long (called every pass).
    void flushIfOlderThan(double seconds);
    void writeStartLine(const JournalStart& start);
    // A line of its own in the journal only (a question the screen cannot show).
    void note(const std::string& text);
    // `why`: "operator", "stop signal", or an error's message;
    // `requestsLeft`: request files still waiting in the spool (left out of
    // the line when not known).
    void writeStopLine(const std::string& why, std::optional<long> requestsLeft = std::nullopt);

private:
    void lineFinished(const std::string& line);
    void print(const std::string& line);
    void flush();

    bool attached_ = false;
    // The original standard output; left open to the end of the process, as
    // the activity window may still finish a line while statics go away.
    std::FILE* out_ = nullptr;
    std::string shownOpenLine_;
    bool outputGone_ = false;  // standard output failed; said once on standard error
    bool timeStamped_ = true;  // false when the journal stamps the lines itself
    std::optional<double> waitingSince_;  // steady seconds: the oldest line not yet written out
};

// True when JOURNAL_STREAM ("device:inode") names the file open on fd.
bool isJournalStream(int fd);

ActivityJournal& activityJournal();

class ServerApp;
// What the started server runs on: version, server directory, drive map,
// the rows of the drive table and how many of them have an index table that
// can be searched, the discs it serves (-1 where a table cannot be read).
JournalStart startFactsOf(ServerApp& app);

// The start line's text (without time stamp).
std::string journalStartText(const JournalStart& start);
// The stop line's text (without time stamp).
std::string journalStopText(const std::string& why, std::optional<long> requestsLeft);
