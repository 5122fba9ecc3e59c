/*
 * Reads server.cfg into ServerSettings: parseServerSettings splits the text into lines, strips
 * comments and blanks, and hands each NAME = value pair to applySetting, which sets a field or
 * returns a problem. Problems are collected with file name and line number instead of stopping the
 * parse, so every bad line is reported together. settingTexts and yesNoText give values back in
 * the form the file uses.
 */
#include "config/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "config/control_files.h"
#include "platform/dosfile.h"
#include "platform/letter_case.h"


namespace {

// Blanks, tabs and carriage returns are trimmed, so CRLF files and indented lines read alike;
// all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A whole number in [0, limit]; false when the text is anything else.
bool readCount(std::string_view text, int limit, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars must use the whole text: "30s" stops at 's' and is refused, and "-1" fails the
    // lower bound.
    if (error != std::errc{} || end != text.data() + text.size() || parsed < 0 || parsed > limit) return false;
    // The value is written only on success, so a refused line leaves the default in place.
    value = parsed;
    return true;
}

// Seconds, whole or with a fraction, in [0, limit]; false when the text is anything else.
bool readSeconds(std::string_view text, double limit, double& value) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The negated range test also refuses NaN, which fails every comparison; "0.5" is taken, "1e4"
    // exceeds 3600.
    if (error != std::errc{} || end != text.data() + text.size() || !(parsed >= 0 && parsed <= limit)) return false;
    value = parsed;
    return true;
}

// Applies one "NAME = value"; returns what is wrong with it, empty when it was used.
std::string applySetting(ServerSettings& settings, const std::string& name, std::string_view value) {
    if (name == "XDISK_TIMEOUT")
        return readCount(value, 86400, settings.xdiskTimeoutSeconds) ? "" : "XDISK_TIMEOUT takes seconds, 0 to 86400";
    if (name == "ANSWER_HOLD_HOURS")
        return readCount(value, 8760, settings.answerHoldHours) ? "" : "ANSWER_HOLD_HOURS takes hours, 0 to 8760";
    if (name == "REQUEST_SETTLE")
        return readSeconds(value, 3600, settings.requestSettleSeconds) ? "" : "REQUEST_SETTLE takes seconds, 0 to 3600";
    // Any other name is one of the switches or unknown; the pointer lets a single readYesNo call
    // serve all three.
    bool* flag = name == "NODE_SHELL"        ? &settings.nodeShell
                 : name == "NODE_SPAWN"      ? &settings.nodeSpawn
                 : name == "NODE_HOST_PATHS" ? &settings.nodeHostPaths
                                             : nullptr;
    if (!flag) return "unknown setting " + name;
    const std::optional<bool> yes = readYesNo(value);
    if (!yes) return name + " takes YES or NO";
    *flag = *yes;
    return {};
}

}  // namespace

std::optional<bool> readYesNo(std::string_view text) {
    static constexpr std::array<std::string_view, 6> yes{"Y", "YES", "T", "TRUE", "ON", "1"};
    static constexpr std::array<std::string_view, 6> no{"N", "NO", "F", "FALSE", "OFF", "0"};
    // Matching is on the upper-cased text, so "yes", "On" and "true" all count.
    const std::string upper = platform::upperCased(text);
    if (std::find(yes.begin(), yes.end(), upper) != yes.end()) return true;
    if (std::find(no.begin(), no.end(), upper) != no.end()) return false;
    return std::nullopt;
}

ServerSettings parseServerSettings(std::string_view text) {
    ServerSettings settings;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline, end is npos and the rest is the last line, emptying text so the
        // loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before any skip, so reported numbers match the file's lines, blank and comment
        // lines included.
        ++lineNumber;
        // Everything from '#' on is dropped before trimming, so no value can contain '#'.
        if (const auto comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        line = trimmed(line);
        if (line.empty()) continue;

        std::string problem;
        const auto equals = line.find('=');
        // The first '=' splits name from value; the name is upper-cased, so "xdisk_timeout = 60"
        // sets XDISK_TIMEOUT.
        if (equals == std::string_view::npos)
            problem = "expected NAME = value";
        else
            problem = applySetting(settings, platform::upperCased(trimmed(line.substr(0, equals))),
                                   trimmed(line.substr(equals + 1)));
        if (!problem.empty())
            settings.problems.push_back(std::string(settingsFileName) + " line " + std::to_string(lineNumber) + ": " +
                                        problem);
    }
    return settings;
}

ServerSettings loadServerSettings() {
    if (!platform::fileExists(settingsFileName)) return {};
    const std::optional<std::string> text = platform::readFileBytes(settingsFileName);
    if (text) return parseServerSettings(*text);
    ServerSettings unread;
    // One problem with default values, so a file present but unreadable still keeps the server
    // from starting.
    unread.problems.push_back(std::string(settingsFileName) + " cannot be read: " + std::strerror(errno));
    return unread;
}

std::string yesNoText(bool value) { return value ? "YES" : "NO"; }

std::vector<std::pair<std::string, std::string>> settingTexts(const ServerSettings& settings) {
    std::ostringstream settle;
    // The stream writes the double in short general form, 1 rather than to_string's "1.000000".
    settle << settings.requestSettleSeconds;
    return {{"XDISK_TIMEOUT", std::to_string(settings.xdiskTimeoutSeconds)},
            {"ANSWER_HOLD_HOURS", std::to_string(settings.answerHoldHours)},
            {"NODE_SHELL", yesNoText(settings.nodeShell)},
            {"NODE_SPAWN", yesNoText(settings.nodeSpawn)},
            {"NODE_HOST_PATHS", yesNoText(settings.nodeHostPaths)},
            {"REQUEST_SETTLE", settle.str()}};
}
