#include "events/eventlist.h"

#include <algorithm>
#include <cerrno>

#include "platform/dosfile.h"
#include "platform/letter_case.h"
#include "zavio/logwindow.h"

namespace {

constexpr platform::ClockValue secondsPerDay = 86400;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Event& EventList::insertEvent(Event event) {
    event.number = ++counter_;
    return placeEvent(std::move(event));
}

Event& EventList::placeEvent(Event event) {
    auto later = std::find_if(events_.begin(), events_.end(),
                              [&](const Event& listed) { return listed.time > event.time; });
    auto placed = events_.insert(later, std::move(event));
    showCount();
    return *placed;
}

void EventList::loadEvent(const std::string& requestFileName, const std::string& comPath, std::string_view tasks,
                          const std::string& value, platform::ClockValue clockTime) {
    std::string start = value;
    std::uint32_t interval = 0;
    if (const std::size_t blank = start.find(' '); blank != std::string::npos) {
        interval = parseOffset(std::string_view(start).substr(blank));
        start.resize(blank);
    }

    platform::ClockValue time;
    if (!start.empty() && isAsciiLetter(start.front())) {
        time = platform::clockNow();
    } else {
        time = platform::midnightOf(platform::clockNow()) + parseOffset(start);
        if (time < clockTime) time += secondsPerDay;  // a time of day that has passed means tomorrow
    }
    if (time == 0) return;  // no valid time: the tasks are dropped

    Event event{0, platform::upperCased(requestFileName), std::string(tasks), time, interval};
    activityWindow.newLine() << "Loading event: ";
    describeEvent(activityWindow, event);
    const Event& listed = insertEvent(std::move(event));
    if (!comPath.empty()) writeEventFlag(comPath, listed.number);
}

void EventList::killEvent(std::int32_t number) {
    if (number < 1) return;
    auto found = std::find_if(events_.begin(), events_.end(),
                              [&](const Event& listed) { return listed.number == number; });
    if (found == events_.end()) {
        activityWindow.newLine() << "KILLEVENT " << std::to_string(number) << ": no such event";
        return;
    }
    activityWindow.newLine() << "Removing event: ";
    describeEvent(activityWindow, *found);
    if (cursor_ == &*found) cursor_ = nullptr;
    events_.erase(found);
}

void EventList::checkEvents(platform::ClockValue clockTime) {
    for (auto it = events_.begin(); it != events_.end() && it->time < clockTime; ++it) {
        if (fireEvent(*it) == FireResult::requestWaiting) continue;  // try again after the scan read it
        Event fired = std::move(*it);
        if (cursor_ == &*it) cursor_ = nullptr;
        events_.erase(it);
        // A repeat beyond the end of the clock's range would wrap round to a
        // time long past and fire at every check; such an event runs once.
        const platform::ClockValue next = fired.time + fired.interval;
        if (fired.interval != 0 && next > fired.time) {
            fired.time = next;
            placeEvent(std::move(fired));  // keeps its number, so KILLEVENT still cancels the series
        }
        break;
    }
    showCount();
}

const Event* EventList::eventAt(std::size_t position) const {
    if (position < 1 || position > events_.size()) return nullptr;
    return &*std::next(events_.begin(), static_cast<std::ptrdiff_t>(position - 1));
}

void EventList::setCursor(std::size_t position) { cursor_ = eventAt(position); }

void EventList::removeEvent(std::int32_t number) {
    auto found = std::find_if(events_.begin(), events_.end(), [&](const Event& listed) { return listed.number == number; });
    if (found == events_.end()) return;
    if (cursor_ == &*found) cursor_ = nullptr;
    events_.erase(found);
}

void EventList::showCount() const {
    if (countListener_) countListener_(events_.size());
}

EventList& eventList() {
    static EventList list;
    return list;
}

void loadEvent(const std::string& requestFileName, const std::string& comPath, std::string_view tasks,
               const std::string& value, platform::ClockValue clockTime) {
    eventList().loadEvent(requestFileName, comPath, tasks, value, clockTime);
}

void killEvent(std::int32_t number) { eventList().killEvent(number); }

void checkEvents(platform::ClockValue clockTime) { eventList().checkEvents(clockTime); }

FireResult fireEvent(const Event& event) {
    // Only a new file: a node may have dropped a request of this name since
    // the last scan; it must be read, not overwritten. It appears whole, so
    // the scan of this pass reads it at once.
    const platform::NewFile created = platform::placeNewFile(event.name, event.tasks);
    const int error = errno;
    switch (created) {
        case platform::NewFile::created:
            return FireResult::written;
        case platform::NewFile::exists:
            return FireResult::requestWaiting;
        case platform::NewFile::failed:
            break;
    }
    // A line of its own, with the reason: two failures must not run together.
    activityWindow.newLine() << event.name << " cannot be written. " << Status::fromErrno(error).reason();
    return FireResult::failed;
}

void writeEventFlag(const std::string& comPath, std::int32_t number) {
    platform::writeFlagFile(comPath + "event.tmp", comPath + "event.flg", std::to_string(number),
                            platform::OlderFlag::replace);
}
