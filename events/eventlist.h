// The server's scheduled events, earliest first, and the scheduler steps
// that load, fire and cancel them. Events live in memory only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "events/event.h"
#include "platform/clock.h"

class EventList {
public:
    using const_iterator = std::list<Event>::const_iterator;

    // Who is told the number of events after each change (the server shows
    // it in the status panel); nobody when empty.
    using CountListener = std::function<void(std::size_t count)>;
    void setCountListener(CountListener listener) { countListener_ = std::move(listener); }

    // Puts the event before the first one that is due later (so equal times
    // keep their order of insertion), gives it the next number and tells the
    // count listener the new count. Returns the event in the list.
    Event& insertEvent(Event event);

    // The EVENT line of a request: see loadEvent below.
    void loadEvent(const std::string& requestFileName, const std::string& comPath, std::string_view tasks,
                   const std::string& value, platform::ClockValue clockTime);

    // Removes the event with this number, logging "Removing event: ". Numbers
    // below 1 do nothing; an unknown number logs that there is no such event.
    void killEvent(std::int32_t number);

    // Fires at most one event that is due before clockTime, the earliest
    // whose request file is not still waiting unread, then reschedules it
    // under its own number (repeating) or drops it, and tells the count
    // listener the count. A repeat that would pass the end of the clock's range
    // is dropped.
    void checkEvents(platform::ClockValue clockTime);

    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }
    std::int32_t counter() const { return counter_; }
    const_iterator begin() const { return events_.begin(); }
    const_iterator end() const { return events_.end(); }

    // The event at a 1-based position in list order; null outside 1..size().
    const Event* eventAt(std::size_t position) const;

    // The event the current operation looks at (the event screen sets it).
    void setCursor(std::size_t position);
    const Event* cursor() const { return cursor_; }
    // Removes the event with this number, wherever it stands, without a log
    // line (the event screen's Del); the cursor empties if it pointed there.
    void removeEvent(std::int32_t number);

private:
    // Puts the event, number and all, before the first one due later.
    Event& placeEvent(Event event);
    void showCount() const;

    std::int32_t counter_ = 0;
    std::list<Event> events_;
    const Event* cursor_ = nullptr;
    CountListener countListener_;
};

// The server-wide event list.
EventList& eventList();

// Convenience entry points on the server-wide list for the request reader
// and the main loop. requestFileName is the name the directory search gave;
// comPath is "" or ends in a backslash; tasks is the raw rest of the request
// file after the EVENT line; value is the EVENT line's value, trimmed.
void loadEvent(const std::string& requestFileName, const std::string& comPath, std::string_view tasks,
               const std::string& value, platform::ClockValue clockTime);
void killEvent(std::int32_t number);
void checkEvents(platform::ClockValue clockTime);

// How writing the task file of a due event went.
enum class FireResult {
    written,        // the request file holds the tasks
    failed,         // it could not be written; the failure is in the activity window
    requestWaiting  // a request file of that name waits unread; nothing was touched
};

// Writes the event's tasks, unchanged, as a new request file in the server
// directory. An unread request file of the same name is never overwritten.
FireResult fireEvent(const Event& event);

// Replaces event.flg in the answer directory comPath with the number's
// digits (no line end), written under event.tmp and renamed so a node never
// reads a half-written file. Failures are not reported.
void writeEventFlag(const std::string& comPath, std::int32_t number);
