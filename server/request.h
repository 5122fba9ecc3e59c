// Request: one request file being served, its commands and its row in the
// request table of the main screen (request_row.h); RequestQueue: the
// requests in order of arrival.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "config/control_files.h"
#include "discs/command.h"
#include "platform/clock.h"
#include "server/request_readiness.h"
#include "server/request_spool.h"

class RequestRow;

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
    std::shared_ptr<SpooledRequest> spooled;  // its files and note in the spool; null for a request never spooled
    CommandList::iterator firstUnnoted;       // the first command whose result its note does not hold yet
};

// Requests in order of arrival, the spool that keeps them until answered,
// and what tells when a request file's writer is done with it.
class RequestQueue {
public:
    RequestQueue();
    std::list<std::unique_ptr<Request>> requests;
    RequestSpool spool{spoolDirectory};
    RequestReadiness readiness;
    Request* current = nullptr;
    double nextScanAt;  // steady-clock seconds of the next scan: setting the wall clock back does not delay it

    Request* find(const std::string& fileName) const;
    void remove(Request* request);
    bool empty() const { return requests.empty(); }
};
