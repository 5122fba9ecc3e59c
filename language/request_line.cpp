/*
 * Splits request lines into key, value and chained flag, and reads a request file's bytes line by
 * line in DOS text mode. RequestText keeps one position that nextLine advances, so rest() always
 * starts just after the last line returned.
 */
#include "language/request_line.h"

namespace {

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace

RequestLine parseRequestLine(std::string_view line) {
    RequestLine parsed;
    line = trimSpaces(line);
    // A leading '+' marks the line as chained; the spaces after it are trimmed again, so "+ get x"
    // gives key GET and value x.
    if (!line.empty() && line.front() == '+') {
        parsed.chained = true;
        line = trimSpaces(line.substr(1));
    }
    const std::size_t space = line.find(' ');
    parsed.key = upperCase(line.substr(0, space));
    // Only a space separates key and value; without one the value stays empty.
    if (space != std::string_view::npos) parsed.value = std::string(trimSpaces(line.substr(space)));
    return parsed;
}

std::optional<std::string> RequestText::nextLine() {
    // A Ctrl+Z at the start of a line ends the text, as does running out of bytes.
    if (position_ >= bytes_.size() || bytes_[position_] == '\x1A') return std::nullopt;
    std::size_t end = bytes_.find('\n', position_);
    const std::size_t lineEnd = end == std::string::npos ? bytes_.size() : end;
    std::string line = bytes_.substr(position_, lineEnd - position_);
    position_ = end == std::string::npos ? bytes_.size() : end + 1;
    // A Ctrl+Z inside a line cuts it there and moves the position to the end, so nothing follows
    // and rest() is empty.
    if (std::size_t stop = line.find('\x1A'); stop != std::string::npos) {
        line.resize(stop);
        position_ = bytes_.size();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
