/*
 * Turns bvx-submit's arguments into a SubmitRequest. takeOptions pulls out the options and their
 * values, leaving the other words in order. readSubmitArguments then assigns the server directory,
 * the request name and the lines, and checks that the directories exist and that the name is
 * usable. Help and version return before any checking, so they work without the other arguments.
 * Each problem throws SubmitArgumentError.
 */
#include "tools/submit_arguments.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"

namespace {

constexpr std::size_t longestBaseName = 8;

double timeoutArgument(const std::string& value) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // Rejects an empty value, trailing text and anything not above zero: "30" gives 30, "30s"
    // stops at 's', and "0" or "nan" fail, since NaN compares false.
    if (value.empty() || *end != '\0' || !(seconds > 0))
        throw SubmitArgumentError("--timeout takes a number of seconds, not \"" + value + "\"");
    return seconds;
}

// A lone "-" is not an option, so it passes through as a word.
bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Takes the options out of the arguments; gives the other words in order.
std::vector<std::string> takeOptions(const std::vector<std::string>& arguments, SubmitRequest& request) {
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || !isOption(word)) {
            words.push_back(word);
        } else if (word == "--") {
            // After "--", every word, even "--help", is kept as a word.
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            request.action = SubmitRequest::Action::help;
        } else if (word == "--version") {
            request.action = SubmitRequest::Action::version;
        } else if (word == "--wait" || word == "--timeout") {
            // The value is the next argument, consumed by advancing i, so "--wait --help" takes
            // "--help" as the directory.
            if (i + 1 == arguments.size()) throw SubmitArgumentError(word + " needs a value");
            const std::string& value = arguments[++i];
            if (word == "--wait") request.nodeDirectory = value;
            else request.timeoutSeconds = timeoutArgument(value);
        } else {
            throw SubmitArgumentError("unknown option " + word + " (a request line that begins with - goes after --)");
        }
    }
    return words;
}

}  // namespace

std::optional<std::string> requestNameProblem(const std::string& name) {
    const std::string upper = platform::upperCased(name);
    const std::size_t dot = upper.find('.');
    // The name needs a .BVX extension after a base of 1 to 8 characters, with no slash, backslash,
    // blank, tab, wildcard or colon. "JOB.BVX" passes; "JOB.TXT" fails, and so does
    // "LONGNAME9.BVX", whose first dot sits at 9.
    if (dot == std::string::npos || upper.substr(dot) != ".BVX" || dot == 0 || dot > longestBaseName ||
        upper.find_first_of("/\\ \t*?:") != std::string::npos)
        return "the request file must be named NAME.BVX (up to 8 characters before .BVX), not \"" + name + "\"";
    // Checked after the form, so only a well-formed name is tested against the DOS device names.
    if (platform::isDeviceName(upper))
        return "\"" + name + "\" names the DOS device " + upper.substr(0, dot) +
               ", never a file: a node's DOS programs could not write it; choose another name";
    return std::nullopt;
}

SubmitRequest readSubmitArguments(const std::vector<std::string>& arguments) {
    SubmitRequest request;
    const std::vector<std::string> words = takeOptions(arguments, request);
    // Help or version ends the reading here, and the positional words are ignored.
    if (request.action != SubmitRequest::Action::submit) return request;
    if (words.size() < 2) throw SubmitArgumentError("usage: bvx-submit SERVERDIR NAME.BVX [--wait NODEDIR] [--timeout S] [LINE ...]; bvx-submit --help says more");
    request.serverDirectory = words[0];
    request.requestName = words[1];
    // Two words alone leave lines empty, the case in which the lines are read from standard input.
    request.lines.assign(words.begin() + 2, words.end());
    if (!platform::isDirectory(request.serverDirectory))
        throw SubmitArgumentError("the server directory " + request.serverDirectory + " does not exist");
    if (const auto problem = requestNameProblem(request.requestName)) throw SubmitArgumentError(*problem);
    if (request.nodeDirectory && !platform::isDirectory(*request.nodeDirectory))
        throw SubmitArgumentError("the node directory " + *request.nodeDirectory + " does not exist");
    return request;
}

std::string submitHelp() {
    return "usage: bvx-submit SERVERDIR NAME.BVX [--wait NODEDIR] [--timeout SECONDS] [--] [LINE ...]\n"
           "Writes the request lines (the arguments, else standard input) as SERVERDIR/NAME.BVX.\n"
           "  --wait NODEDIR      wait for this request's answer in the node's directory (which a\n"
           "                      COMPATH line names), print it and collect it; refuses to start\n"
           "                      while an earlier answer waits there or in the server's outbox\n"
           "  --timeout SECONDS   how long to wait for the response (default 300)\n"
           "  --                  the words after it are request lines, even one that begins with -\n"
           "  --help, --version\n"
           "Exit status: 0 written (with --wait: its response holds no ERROR: line), 1 failed,\n"
           "2 bad arguments.\n";
}
