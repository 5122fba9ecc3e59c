#include "server/request.h"

#include <algorithm>

#include "server/request_row.h"

Request::Request(std::string name) : current(commands.end()), fileName(std::move(name)), firstUnnoted(commands.end()) {}

Request::~Request() {
    row.reset();
    commands.clear();
}

RequestQueue::RequestQueue() : nextScanAt(platform::steadySeconds()) {}

Request* RequestQueue::find(const std::string& fileName) const {
    for (const auto& request : requests)
        if (request->fileName == fileName) return request.get();
    return nullptr;
}

void RequestQueue::remove(Request* request) {
    if (current == request) current = nullptr;
    // Requests are usually removed near the front: stop at the first match.
    const auto found = std::find_if(requests.begin(), requests.end(),
                                    [request](const std::unique_ptr<Request>& r) { return r.get() == request; });
    if (found != requests.end()) requests.erase(found);
}
