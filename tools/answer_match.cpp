/*
 * Splits a server response into lines without carriage returns and finds the first one starting
 * "Commands Executed For: "; the request name is what lies between that prefix and the last " - ".
 * answersRequest compares that name with the given one in any case, then walks forward from the
 * naming line, finding each expected command text after the previous match. Commands must
 * therefore appear in request order, with any other lines allowed between them.
 * expectedCommandTexts builds that list from the request's lines.
 */
#include "tools/answer_match.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "language/request_line.h"
#include "platform/letter_case.h"

namespace {

constexpr char namedRequest[] = "Commands Executed For: ";
constexpr char nameEnd[] = " - ";

// The response's lines without carriage returns (its inner line breaks are
// written CR CR LF).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Every CR is erased, not only a trailing one: a CR CR LF break leaves two CRs before the
        // LF that getline splits on.
        std::erase(line, '\r');
        lines.push_back(line);
    }
    return lines;
}

bool makesCommand(const std::string& key) {
    static constexpr std::array<const char*, 4> commands{"COPY", "XDISK", "SHELL", "SPAWN"};
    return std::find(commands.begin(), commands.end(), key) != commands.end();
}

// A command's first line is its text, COPY's followed by a tab and its size.
bool listsCommand(const std::string& line, const std::string& text) {
    // The tab rule stops a prefix from matching a longer name: "COPY X.TXT" matches "COPY
    // X.TXT\t1234" but not "COPY X.TXT2".
    return line == text || line.starts_with(text + "\t");
}

using Lines = std::vector<std::string>;

Lines::const_iterator namingLine(const Lines& lines) {
    return std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(namedRequest); });
}

// The request's name on its "Commands Executed For:" line.
std::string nameOn(const std::string& line) {
    const std::string rest = line.substr(sizeof namedRequest - 1);
    // rfind keeps a " - " inside the name, so "Commands Executed For: A - B - 12:00" gives "A -
    // B". With no " - " at all, substr up to npos keeps the whole rest.
    return rest.substr(0, rest.rfind(nameEnd));
}

}  // namespace

std::optional<std::string> answeredRequestName(const std::string& responseText) {
    const Lines lines = linesOf(responseText);
    const auto line = namingLine(lines);
    if (line == lines.end()) return std::nullopt;
    return nameOn(*line);
}

std::vector<std::string> expectedCommandTexts(const std::vector<std::string>& requestLines) {
    std::vector<std::string> texts;
    for (const std::string& line : requestLines) {
        const RequestLine parsed = parseRequestLine(line);
        // Empty values are skipped before the break test, so an empty CHECKFILES or EVENT line
        // does not end the list.
        if (parsed.value.empty()) continue;  // the server skips it
        if (parsed.key == "CHECKFILES" || parsed.key == "EVENT") break;
        if (makesCommand(parsed.key)) texts.push_back(parsed.key + " " + parsed.value);
    }
    return texts;
}

bool answersRequest(const std::string& responseText, const std::string& requestName,
                    const std::vector<std::string>& requestLines) {
    const Lines lines = linesOf(responseText);
    auto line = namingLine(lines);
    if (line == lines.end() || !platform::equalsIgnoringCase(nameOn(*line), requestName)) return false;
    for (const std::string& text : expectedCommandTexts(requestLines)) {
        // The first search starts at the naming line and each later one just past the previous
        // match, so two identical commands need two listing lines.
        line = std::find_if(line, lines.end(), [&text](const std::string& l) { return listsCommand(l, text); });
        if (line == lines.end()) return false;
        ++line;
    }
    // A request with no expected commands is answered by the naming line alone.
    return true;
}
