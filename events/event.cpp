#include "events/event.h"

#include <cctype>

#include "zavio/logwindow.h"

namespace {

std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::uint32_t piece(std::string_view text) {
    return static_cast<std::uint16_t>(leadingInteger(text));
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
    const std::uint32_t minutes = interval / 60, hours = minutes / 60, days = hours / 24;
    return std::to_string(days) + " day " + std::to_string(hours) + " hr " + std::to_string(minutes) + " min";
}

void describeEvent(LogWindow& window, const Event& event) {
    window << event.name << " at " << platform::DateTime{event.time};
    if (event.interval > 0) window << " interval " << describeInterval(event.interval);
}
