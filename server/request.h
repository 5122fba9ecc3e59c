// Request: one request file being served, its commands and its row in the
// request table of the main screen (request_row.h); RequestQueue: the
// requests in order of arrival.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "config/control_files.h"
#include "platform/clock.h"
#include "server/request_readiness.h"
#include "server/request_spool.h"

class RequestRow;
class Request;

// Where a queued request is filed in the queue's orders (kept by RequestQueue).
struct QueuePlace {
    std::uint64_t arrival = 0;               // its place in the order of arrival
    platform::ClockValue criticalTime = 0;   // as filed
    std::uintptr_t drive = 0;                // the next command's drive entry as filed; 0 for none
    std::int32_t disc = 0;
    std::list<std::unique_ptr<Request>>::iterator entry;  // in RequestQueue::requests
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
    std::shared_ptr<SpooledRequest> spooled;  // its files and note in the spool; null for a request never spooled
    CommandList::iterator firstUnnoted;       // the first command whose result its note does not hold yet
    QueuePlace queuePlace;
};

// Requests in order of arrival, the spool that keeps them until answered,
// and what tells when a request file's writer is done with it. The requests
// are also filed by critical time, by the disc their next command needs and
// by name, so that choosing and finding one does not walk the queue.
class RequestQueue {
public:
    RequestQueue();
    std::list<std::unique_ptr<Request>> requests;  // read here; changed through add and remove
    RequestSpool spool{spoolDirectory};
    RequestReadiness readiness;
    Request* current = nullptr;
    double nextScanAt;  // steady-clock seconds of the next scan: setting the wall clock back does not delay it

    // Takes the request in at the end of the queue.
    Request& add(std::unique_ptr<Request> request);
    // Files the request anew after its critical time or its next command changed.
    void reposition(Request& request);
    // The request with the earliest urgency, the one nearest the head among
    // equals; null when the queue is empty. A request whose next command's
    // disc is loaded is urgent at `soon` when that is earlier than its critical time.
    Request* mostUrgent(platform::ClockValue soon) const;
    // The first queued request of that name.
    Request* find(const std::string& fileName) const;
    void remove(Request* request);
    bool empty() const { return requests.empty(); }

private:
    void fileInOrder(Request& request);
    void unfileFromOrder(const Request& request);
    // The first-arrived request whose next command needs a disc that is loaded now.
    const Request* firstWithDiscLoaded() const;

    std::uint64_t arrivals_ = 0;
    std::map<std::pair<platform::ClockValue, std::uint64_t>, Request*> byCriticalTime_;
    std::map<std::tuple<std::uintptr_t, std::int32_t, std::uint64_t>, Request*> byDisc_;
    std::map<std::pair<std::string, std::uint64_t>, Request*> byName_;
};
