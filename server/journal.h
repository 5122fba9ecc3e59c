// The journal: without a terminal, the activity window's lines also go to
// standard output with a time stamp, so a service manager's journal shows
// what the server does. A line is shown when it is finished, and the line
// still open is shown when the server goes idle, so the last message never
// waits for the next one.
#pragma once

#include <string>

class ActivityJournal {
public:
    void attach();           // starts echoing the activity window
    void showOpenLine();     // called when the server goes idle and at the end

private:
    void lineFinished(const std::string& line);
    void print(const std::string& line);

    bool attached_ = false;
    std::string shownOpenLine_;
    bool outputGone_ = false;  // standard output failed; said once on standard error
};

ActivityJournal& activityJournal();
