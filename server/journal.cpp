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
    std::printf("%s %s\n", platform::formatDateTime(platform::clockNow()).c_str(), line.c_str());
    std::fflush(stdout);
}

ActivityJournal& activityJournal() {
    static ActivityJournal journal;
    return journal;
}
