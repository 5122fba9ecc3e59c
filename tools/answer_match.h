// Which request an answer of the server belongs to. A response file names its
// request ("Commands Executed For: NAME - time") and lists a line per command,
// each beginning with the command's key and value as the request wrote them;
// a download-start file names nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The request name a response file names, or nothing when it names none.
std::optional<std::string> answeredRequestName(const std::string& responseText);

// The command texts a response to these request lines must list, in order:
// "KEY value" of each COPY, XDISK, SHELL and SPAWN line before the first
// CHECKFILES or EVENT line (after those the request may end early).
std::vector<std::string> expectedCommandTexts(const std::vector<std::string>& requestLines);

// True when the response answers the request of that name (in any case) made
// of these lines: it names it and lists the expected commands in order.
bool answersRequest(const std::string& responseText, const std::string& requestName,
                    const std::vector<std::string>& requestLines);
