// The request language: one line of a request file split into key, value
// and the chained flag, and the lines of a request file's bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct RequestLine {
    std::string key;    // upper case
    std::string value;  // case and inner spaces kept
    bool chained = false;
};

// Splits one line of a request file into key, value and the chained flag.
RequestLine parseRequestLine(std::string_view line);

// Reads the lines of a request file's bytes in text mode: a line ends at a
// line feed, a carriage return before it is dropped, and a Ctrl+Z ends the
// text as it does for DOS programs. The rest after a line stays reachable
// for the EVENT line, which keeps it byte for byte.
class RequestText {
public:
    explicit RequestText(std::string bytes) : bytes_(std::move(bytes)) {}

    // The next line without its line end; nothing at the end of the text.
    std::optional<std::string> nextLine();
    // The bytes after the lines read so far.
    std::string_view rest() const { return std::string_view(bytes_).substr(position_); }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};
