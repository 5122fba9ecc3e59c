// Request: one request file being served, its commands and its row in the
// request table of the main screen.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "server/command.h"

class Request;

// The on-screen row of one request. Rows are numbered from 5 in list order;
// only rows 5 to 12 are drawn, the others keep their figures until rows
// above them go away.
class RequestRow {
public:
    static constexpr int firstRow = 5;
    static constexpr int lastDrawnRow = 12;

    explicit RequestRow(Request& request);
    ~RequestRow();  // removes the row from the list and the screen
    RequestRow(const RequestRow&) = delete;
    RequestRow& operator=(const RequestRow&) = delete;

    int screenRow() const { return screenRow_; }
    std::int32_t remaining() const { return remaining_; }
    bool drawn() const { return screenRow_ <= lastDrawnRow; }

    void drawAll();
    void drawName();
    void addRemaining(std::int32_t delta);  // and draw the Tasks column
    void drawRemaining();
    void drawLineSpeed();
    void drawDownloadStarted();
    void drawCriticalTime();
    void drawAnswerDirectory();
    void markServed();
    void unmarkServed();

private:
    void blank();
    void writeColumn(int column, int width, const std::string& text, bool blankFirst);

    Request& request_;
    int screenRow_;
    std::int32_t remaining_ = 0;
};

class Request {
public:
    using CommandList = std::list<std::unique_ptr<Command>>;

    explicit Request(std::string fileName);
    ~Request();  // row first, then commands
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // The next command to execute; null when all have run.
    Command* nextCommand() const { return current == commands.end() ? nullptr : current->get(); }
    bool downloadStarted() const { return downloadTimer.running(); }

    CommandList commands;
    CommandList::iterator current;
    std::string fileName;
    std::string comPath;  // empty, or ending in a backslash
    platform::Stopwatch downloadTimer;
    platform::ClockValue criticalTime = 0;
    std::int32_t bps = 0;
    std::int64_t deliveredSeconds = 0;
    std::unique_ptr<RequestRow> row;
};

// Requests in order of arrival.
class RequestQueue {
public:
    RequestQueue();
    std::list<std::unique_ptr<Request>> requests;
    Request* current = nullptr;
    platform::ClockValue nextScanTime;

    Request* find(const std::string& fileName) const;
    void remove(Request* request);
    bool empty() const { return requests.empty(); }
};
