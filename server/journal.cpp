#include "server/journal.h"

#include <cstdio>

#include "platform/clock.h"
#include "zavio/logwindow.h"

void ActivityJournal::attach() {
    attached_ = true;
    activityWindow.setLineSink([this](const std::string& line) { lineFinished(line); });
}

void ActivityJournal::showOpenLine() {
    const std::string& open = activityWindow.openLine();
    if (!attached_ || open.empty() || open == shownOpenLine_) return;
    print(open);
    shownOpenLine_ = open;
}

void ActivityJournal::lineFinished(const std::string& line) {
    const bool alreadyShown = !shownOpenLine_.empty() && line == shownOpenLine_;
    shownOpenLine_.clear();
    if (!alreadyShown) print(line);
}

void ActivityJournal::print(const std::string& line) {
    const bool written = std::printf("%s %s\n", platform::formatDateTime(platform::clockNow()).c_str(), line.c_str()) >= 0 &&
                         std::fflush(stdout) == 0;
    if (written || outputGone_) return;
    outputGone_ = true;  // the server goes on without its journal; said once
    std::fprintf(stderr, "Standard output is gone; the journal is no longer written there.\n");
}

ActivityJournal& activityJournal() {
    static ActivityJournal journal;
    return journal;
}
