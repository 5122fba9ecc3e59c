#include "server/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "config/control_files.h"
#include "discs/library.h"
#include "discs/library_tables.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dospath.h"
#include "server/server_app.h"
#include "zavbase/database.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"

void ActivityJournal::attach() {
    if (attached_) return;
    std::fflush(stdout);
    // The journal keeps standard output; what the process and the programs
    // it starts write there from now on goes to standard error.
    const int journalFd = ::dup(STDOUT_FILENO);
    out_ = journalFd >= 0 ? ::fdopen(journalFd, "w") : nullptr;
    if (out_ != nullptr) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    else out_ = stdout;
    attached_ = true;
    timeStamped_ = !isJournalStream(::fileno(out_));
    activityWindow.setLineSink([this](const std::string& line) { lineFinished(line); });
}

void ActivityJournal::showOpenLine() {
    const std::string& open = activityWindow.openLine();
    if (attached_ && !open.empty() && open != shownOpenLine_) {
        print(open);
        shownOpenLine_ = open;
    }
    flush();
}

void ActivityJournal::flushIfOlderThan(double seconds) {
    if (waitingSince_ && platform::steadySeconds() - *waitingSince_ >= seconds) flush();
}

void ActivityJournal::writeStartLine(const JournalStart& start) {
    showOpenLine();  // what the start-up wrote comes first
    if (attached_) print(journalStartText(start));
    flush();
}

void ActivityJournal::note(const std::string& text) {
    if (attached_) print(text);
    flush();  // a question waits for its answer
}

void ActivityJournal::writeStopLine(const std::string& why, std::optional<long> requestsLeft) {
    if (attached_) print(journalStopText(why, requestsLeft));
    flush();
}

void ActivityJournal::lineFinished(const std::string& line) {
    const bool alreadyShown = !shownOpenLine_.empty() && line == shownOpenLine_;
    shownOpenLine_.clear();
    if (!alreadyShown) print(line);
}

void ActivityJournal::print(const std::string& line) {
    // The window holds code page 437; the journal is read as UTF-8.
    const std::string text = platform::cp437ToUtf8(line);
    const std::string stamp = timeStamped_ ? platform::formatDateTime(platform::clockNow()) + " " : std::string();
    if (!waitingSince_) waitingSince_ = platform::steadySeconds();
    if (std::fprintf(out_, "%s%s\n", stamp.c_str(), text.c_str()) < 0) flush();  // the failure is said there
}

void ActivityJournal::flush() {
    if (!waitingSince_) return;
    waitingSince_.reset();
    if (std::fflush(out_) == 0 && !std::ferror(out_)) return;
    std::clearerr(out_);
    if (outputGone_) return;
    outputGone_ = true;  // the server goes on without its journal; said once
    std::fprintf(stderr, "Standard output is gone; the journal is no longer written there.\n");
}

bool isJournalStream(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat info {};
    if (stream == nullptr || ::fstat(fd, &info) != 0) return false;
    return std::string(stream) == std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

ActivityJournal& activityJournal() {
    static ActivityJournal journal;
    return journal;
}

namespace {

// The records of a table, or -1 when it cannot be read (the start line
// must not stop the server).
long recordsOf(Database& table) {
    try {
        OpenTable open(table);
        return table.recordCount();
    } catch (const std::exception&) {
        return -1;
    }
}

// The rows of the drive table whose index table can be searched: the discs
// the library serves. -1 when the drive table cannot be read.
long servedDiscs(Database& driveTable) {
    try {
        const std::vector<DriveTableRow> rows = readDriveRows(driveTable);
        return static_cast<long>(std::count_if(rows.begin(), rows.end(), [](const DriveTableRow& row) {
            return examineDiscIndex(row.ndxFile).state == IndexState::ready;
        }));
    } catch (const std::exception&) {
        return -1;
    }
}

std::string countText(long count) { return count < 0 ? std::string("?") : std::to_string(count); }

}  // namespace

JournalStart startFactsOf(ServerApp& app) {
    JournalStart start;
    start.version = mainscreen::versionText;
    start.serverDirectory = platform::serverDirectory();
    start.driveMap = platform::driveMapInEffect();
    start.driveTableRows = recordsOf(app.driveTable);
    start.indexedDiscs = servedDiscs(app.driveTable);
    return start;
}

std::string journalStartText(const JournalStart& start) {
    std::string text = "Brevix/2 " + start.version + " started in " + start.serverDirectory + "; drives:";
    if (start.driveMap.empty()) text += " none";
    for (std::size_t i = 0; i < start.driveMap.size(); ++i) text += (i == 0 ? " " : ", ") + start.driveMap[i];
    text += "; " + countText(start.driveTableRows) + " drive table rows, " + countText(start.indexedDiscs) +
            " indexed discs";
    return text;
}

std::string journalStopText(const std::string& why, std::optional<long> requestsLeft) {
    std::string text = "Brevix/2 stopped (" + why + ")";
    if (requestsLeft) text += "; " + std::to_string(*requestsLeft) + " requests left in the spool";
    return text;
}
