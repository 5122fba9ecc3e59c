/*
 * Turns colon-separated duration text into seconds and formats intervals and events for the log
 * window; parseOffset reads pieces from the right, so the last piece is always minutes, and
 * describeEvent uses describeInterval for repeating events.
 */
#include "events/event.h"

#include "language/leading_number.h"
#include "zavio/logwindow.h"

namespace {

std::uint32_t piece(std::string_view text) {
    return static_cast<std::uint16_t>(leadingNumber(text));
}

}  // namespace

std::uint32_t parseOffset(std::string_view text) {
    std::uint32_t days = 0, hours = 0, minutes = 0;
    const std::size_t lastColon = text.rfind(':');
    if (lastColon == std::string_view::npos) {
        minutes = piece(text);
    } else {
        minutes = piece(text.substr(lastColon + 1));
        const std::string_view rest = text.substr(0, lastColon);
        // A second colon makes the leading part days: "1:02:30" gives ((1*24+2)*60+30)*60 = 95400
        // seconds.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            hours = piece(rest);
        } else {
            hours = piece(rest.substr(colon + 1));
            days = piece(rest.substr(0, colon));
        }
    }
    return ((days * 24u + hours) * 60u + minutes) * 60u;
}

std::string describeInterval(std::uint32_t interval) {
    // Each figure is a total, not a remainder: 90000 seconds shows as "1 day 25 hr 1500 min".
    const std::uint32_t minutes = interval / 60, hours = minutes / 60, days = hours / 24;
    return std::to_string(days) + " day " + std::to_string(hours) + " hr " + std::to_string(minutes) + " min";
}

void describeEvent(LogWindow& window, const Event& event) {
    window << event.name << " at " << platform::DateTime{event.time};
    // One-time events (interval 0) show only their name and time.
    if (event.interval > 0) window << " interval " << describeInterval(event.interval);
}
