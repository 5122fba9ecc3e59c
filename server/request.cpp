#include "server/request.h"

#include <iterator>
#include <limits>

#include "discs/drives.h"

#include "server/request_row.h"

Request::Request(std::string name) : current(commands.end()), fileName(std::move(name)), firstUnnoted(commands.end()) {}

Request::~Request() {
    row.reset();
    commands.clear();
}

RequestQueue::RequestQueue() : nextScanAt(platform::steadySeconds()) {}

Request& RequestQueue::add(std::unique_ptr<Request> request) {
    Request& added = *request;
    added.queuePlace.arrival = ++arrivals_;
    requests.push_back(std::move(request));
    added.queuePlace.entry = std::prev(requests.end());
    byName_.emplace(std::make_pair(added.fileName, added.queuePlace.arrival), &added);
    fileInOrder(added);
    return added;
}

void RequestQueue::fileInOrder(Request& request) {
    QueuePlace& place = request.queuePlace;
    place.criticalTime = request.criticalTime;
    const Command* next = request.nextCommand();
    place.drive = next ? reinterpret_cast<std::uintptr_t>(next->driveEntry) : 0;
    place.disc = next ? next->discNumber : 0;
    byCriticalTime_.emplace(std::make_pair(place.criticalTime, place.arrival), &request);
    if (place.drive != 0) byDisc_.emplace(std::make_tuple(place.drive, place.disc, place.arrival), &request);
}

void RequestQueue::unfileFromOrder(const Request& request) {
    const QueuePlace& place = request.queuePlace;
    byCriticalTime_.erase({place.criticalTime, place.arrival});
    if (place.drive != 0) byDisc_.erase({place.drive, place.disc, place.arrival});
}

void RequestQueue::reposition(Request& request) {
    unfileFromOrder(request);
    fileInOrder(request);
}

const Request* RequestQueue::firstWithDiscLoaded() const {
    const Request* first = nullptr;
    // One step per drive entry that some request needs: each is asked for its loaded disc.
    for (auto at = byDisc_.begin(); at != byDisc_.end();) {
        const std::uintptr_t drive = std::get<0>(at->first);
        const std::int32_t loaded = reinterpret_cast<const DriveEntry*>(drive)->loadedDisc;
        if (loaded != 0) {
            const auto match = byDisc_.lower_bound({drive, loaded, 0});
            if (match != byDisc_.end() && std::get<0>(match->first) == drive && std::get<1>(match->first) == loaded &&
                (!first || match->second->queuePlace.arrival < first->queuePlace.arrival))
                first = match->second;
        }
        at = byDisc_.lower_bound({drive + 1, std::numeric_limits<std::int32_t>::min(), 0});
    }
    return first;
}

// A request with a loaded disc is urgent at min(soon, its critical time);
// every other at its critical time. So when `soon` is earlier than every
// critical time, the first-arrived request with a loaded disc wins; when it
// equals the earliest, that one ties with the earliest critical times; when
// it is later, the earliest critical time wins alone.
Request* RequestQueue::mostUrgent(platform::ClockValue soon) const {
    if (byCriticalTime_.empty()) return nullptr;
    Request* earliest = byCriticalTime_.begin()->second;
    const platform::ClockValue earliestTime = byCriticalTime_.begin()->first.first;
    if (soon > earliestTime) return earliest;
    const Request* loaded = firstWithDiscLoaded();
    if (!loaded) return earliest;
    if (soon < earliestTime || loaded->queuePlace.arrival < earliest->queuePlace.arrival)
        return const_cast<Request*>(loaded);
    return earliest;
}

Request* RequestQueue::find(const std::string& fileName) const {
    const auto found = byName_.lower_bound({fileName, 0});
    return found != byName_.end() && found->first.first == fileName ? found->second : nullptr;
}

void RequestQueue::remove(Request* request) {
    if (current == request) current = nullptr;
    if (request == nullptr || request->queuePlace.arrival == 0) return;  // never queued
    unfileFromOrder(*request);
    byName_.erase({request->fileName, request->queuePlace.arrival});
    requests.erase(request->queuePlace.entry);
}
