/*
 * Implements the MORE, FIND and SORT filters over text taken from an input descriptor or from
 * named files. inputText and fileText fetch that text and cut it at the end mark. findRequestOf
 * parses FIND's argument text into a FindRequest, which findInText applies line by line.
 * sortFilter parses its own words into a SortOrder comparator and a reverse flag. Every filter
 * writes through CommandOutput and returns an errorlevel: MORE and SORT give commandSucceeded or
 * the result of failWith, and FIND gives one of the three codes below.
 */
#include "platform/filter_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "platform/dosfile.h"
#include "platform/file_descriptor.h"
#include "platform/internal_commands.h"
#include "platform/letter_case.h"

namespace platform {

namespace {

// FIND's errorlevels: a line kept, no line kept, or an error such as a bad switch or a missing
// file.
constexpr int findFound = 0;
constexpr int findNotFound = 1;
constexpr int findError = 2;

// The text a filter reads when it names no file: its input, or nothing.
std::string inputText(int inputFd) {
    // A negative descriptor means there is no input, and a failed read also gives empty text, so
    // the filter then sees zero lines.
    if (inputFd < 0) return {};
    return textBeforeEndMark(readAll(inputFd).value_or(std::string()));
}

std::optional<std::string> fileText(const std::string& name) {
    const std::optional<std::string> bytes = readFileBytes(name);
    // An unreadable name gives nullopt, which each caller reports as "File not found".
    if (!bytes) return std::nullopt;
    return textBeforeEndMark(*bytes);
}

// A lone "/" is not a switch, so it is taken as a file name.
bool isSwitch(std::string_view word) { return word.size() >= 2 && word[0] == '/'; }

// FIND's line: its switches, the quoted text ("" stands for one quote) and its files.
struct FindRequest {
    // Each flag is set by its switch; any other switch sets badSwitch, which findFilter reports
    // before anything else.
    bool without = false, countOnly = false, numbered = false, ignoringCase = false;
    // Only the first quoted string is the search text; a later quote starts an ordinary word,
    // which becomes a file name.
    std::optional<std::string> text;
    std::vector<std::string> files;
    bool badSwitch = false;
};

FindRequest findRequestOf(std::string_view text) {
    FindRequest request;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size()) break;
        // For "say ""hi""" the loop yields say "hi": a doubled quote adds one quote and skips its
        // twin, and a single quote ends the text.
        if (text[i] == '"' && !request.text) {
            std::string found;
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') found += text[i];
                else if (i + 1 < text.size() && text[i + 1] == '"') found += text[i++];
                else break;
            }
            // Skips the closing quote; an unclosed text leaves i past the end, which ends the
            // outer loop.
            ++i;
            request.text = found;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        const std::string word(text.substr(i, end - i));
        i = end;
        if (!isSwitch(word)) {
            request.files.push_back(word);
            continue;
        }
        // Switches are matched without regard to case, so "/v" counts as "/V".
        const std::string upper = upperCased(word);
        if (upper == "/V") request.without = true;
        else if (upper == "/C") request.countOnly = true;
        else if (upper == "/N") request.numbered = true;
        else if (upper == "/I") request.ignoringCase = true;
        else request.badSwitch = true;
    }
    return request;
}

// Writes the lines of one text that FIND keeps; how many there were.
int findInText(const FindRequest& request, std::string_view text, const CommandOutput& output) {
    // With /I both the search text and each line are uppercased. An empty search text is found in
    // every line, so all lines are kept.
    const std::string wanted = request.ignoringCase ? upperCased(*request.text) : *request.text;
    int count = 0, number = 0;
    for (const std::string& line : dosTextToLines(text)) {
        // Line numbers count every line, including those skipped, so /N shows each line's place in
        // the file.
        ++number;
        const std::string seen = request.ignoringCase ? upperCased(line) : line;
        // A line is kept when "found" differs from /V: without /V the matching lines, with /V the
        // others.
        if ((seen.find(wanted) != std::string::npos) == request.without) continue;
        ++count;
        // /C counts kept lines but writes none of them; the callers print the count.
        if (request.countOnly) continue;
        output.line(request.numbered ? "[" + std::to_string(number) + "]" + line : line);
    }
    return count;
}

// DOS's SORT compares lines ignoring case from its column on.
struct SortOrder {
    std::size_t column = 0;
    bool operator()(const std::string& a, const std::string& b) const {
        // A line no longer than the column compares as empty and sorts first: with column 2, "ab"
        // precedes "zzA".
        const std::string_view x = a.size() > column ? std::string_view(a).substr(column) : std::string_view();
        const std::string_view y = b.size() > column ? std::string_view(b).substr(column) : std::string_view();
        // Each character is compared through toupper, so "apple" and "APPLE" are equal.
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
            return std::toupper(static_cast<unsigned char>(p)) < std::toupper(static_cast<unsigned char>(q));
        });
    }
};

// SORT's "/+n": the column to compare from, counted from 1; false when n is not a number.
bool readColumn(std::string_view digits, std::size_t& column) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // An empty value, trailing characters or an overflow makes "/+n" invalid, so sortFilter
    // reports an invalid parameter.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return false;
    // "/+1" and "/+0" both compare from the first character; "/+3" skips two.
    column = number > 0 ? number - 1 : 0;
    return true;
}

}  // namespace

int moreFilter(const std::vector<std::string>& arguments, int inputFd, const CommandOutput& output) {
    if (arguments.empty()) {
        output.write(inputText(inputFd));
        return commandSucceeded;
    }
    // Files are written in order, and a missing one stops MORE after the earlier files have
    // already been written.
    for (const std::string& name : arguments) {
        const std::optional<std::string> text = fileText(name);
        if (!text) return failWith(output, "File not found - " + upperCased(name));
        output.write(*text);
    }
    return commandSucceeded;
}

int findFilter(std::string_view argumentText, int inputFd, const CommandOutput& output) {
    const FindRequest request = findRequestOf(argumentText);
    // A bad switch is reported before missing search text, so "FIND /X" gives "Invalid switch".
    if (request.badSwitch) {
        output.line("FIND: Invalid switch");
        return findError;
    }
    if (!request.text) {
        output.line("FIND: Parameter format not correct");
        return findError;
    }
    if (request.files.empty()) {
        const int count = findInText(request, inputText(inputFd), output);
        // With no files, /C prints the bare count on a line of its own.
        if (request.countOnly) output.line(std::to_string(count));
        return count > 0 ? findFound : findNotFound;
    }
    int found = 0;
    bool failed = false;
    // A missing file is reported and the rest are still searched, but errorlevel 2 then wins over
    // any lines found.
    for (const std::string& name : request.files) {
        const std::optional<std::string> text = fileText(name);
        if (!text) {
            output.line("File not found - " + upperCased(name));
            failed = true;
            continue;
        }
        // Each file's results follow a blank line and a "----------" header; with /C the count
        // goes on that header line.
        output.line("");
        if (request.countOnly) {
            const int count = findInText(request, *text, output);
            output.line("---------- " + upperCased(name) + ": " + std::to_string(count));
            found += count;
            continue;
        }
        output.line("---------- " + upperCased(name));
        found += findInText(request, *text, output);
    }
    if (failed) return findError;
    return found > 0 ? findFound : findNotFound;
}

int sortFilter(const std::vector<std::string>& words, int inputFd, const CommandOutput& output) {
    SortOrder order;
    bool reversed = false;
    std::optional<std::string> file;
    // The first word is skipped. A second file name, an unknown switch or a malformed "/+n" ends
    // SORT with "Invalid parameter".
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string upper = upperCased(words[i]);
        if (upper == "/R") {
            reversed = true;
        } else if (std::size_t column = 0; upper.starts_with("/+") && readColumn(upper.substr(2), column)) {
            order.column = column;
        } else if (isSwitch(upper) || file) {
            return failWith(output, "SORT: Invalid parameter");
        } else {
            file = words[i];
        }
    }
    std::string text;
    if (file) {
        const std::optional<std::string> read = fileText(*file);
        if (!read) return failWith(output, "File not found - " + upperCased(*file));
        text = *read;
    } else {
        text = inputText(inputFd);
    }
    std::vector<std::string> lines = dosTextToLines(text);
    // stable_sort keeps lines that compare equal, such as ones differing only in case, in their
    // input order, and /R then reverses that order as well.
    std::stable_sort(lines.begin(), lines.end(), order);
    if (reversed) std::reverse(lines.begin(), lines.end());
    for (const std::string& line : lines) output.line(line);
    return commandSucceeded;
}

}  // namespace platform
