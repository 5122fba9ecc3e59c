// What the request tests look at: lines of the activity window, results of a request.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "server/request.h"

// True when one of the lines holds the text.
inline bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The result texts of the request's commands, in order.
inline std::vector<std::string> results(const Request& request) {
    std::vector<std::string> texts;
    for (const auto& command : request.commands) texts.push_back(command->resultText());
    return texts;
}
