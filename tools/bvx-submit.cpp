// bvx-submit: a request for native Linux nodes and scripts.
//
//   bvx-submit SERVERDIR NAME.BVX [--wait NODEDIR] [--timeout SECONDS] [LINE ...]
//
// Writes the lines (the arguments, or standard input) as a DOS text request
// file into the server directory: under a temporary name first, then renamed,
// so the server never reads half a request, and never over a request of that
// name still waiting. With --wait it waits for startdl.flg and response.flg in
// the node's directory, prints each as it comes and removes it, as a node does.
// Exit status: 0 when the request was written (with --wait: the response came
// and held no ERROR: line), 1 when it failed, 2 for bad arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "language/request_line.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"

namespace {

constexpr int submitted = 0;
constexpr int failed = 1;
constexpr int badArguments = 2;
constexpr double defaultTimeoutSeconds = 300;
constexpr auto pollInterval = std::chrono::milliseconds(100);

struct SubmitRequest {
    std::string serverDirectory;
    std::string requestName;
    std::optional<std::string> nodeDirectory;  // --wait
    double timeoutSeconds = defaultTimeoutSeconds;
    std::vector<std::string> lines;
};

struct BadArguments {
    std::string message;
};


// NAME.BVX with a DOS base name of up to 8 characters, as the server lists it.
void checkRequestName(const std::string& name) {
    const std::string upper = platform::upperCased(name);
    const std::size_t dot = upper.find('.');
    if (dot == std::string::npos || upper.substr(dot) != ".BVX" || dot == 0 || dot > 8 ||
        upper.find_first_of("/\\ \t*?") != std::string::npos)
        throw BadArguments{"the request file must be named NAME.BVX (up to 8 characters before .BVX), not \"" + name + "\""};
}

bool hasCompath(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        const RequestLine parsed = parseRequestLine(line);
        return parsed.key == "COMPATH" && !parsed.value.empty();
    });
}

std::vector<std::string> linesOfStandardInput() {
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

SubmitRequest readArguments(const std::vector<std::string>& arguments) {
    SubmitRequest request;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if ((word == "--wait" || word == "--timeout") && i + 1 == arguments.size())
            throw BadArguments{word + " needs a value"};
        if (word == "--wait") {
            request.nodeDirectory = arguments[++i];
        } else if (word == "--timeout") {
            const std::string& value = arguments[++i];
            char* end = nullptr;
            request.timeoutSeconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || request.timeoutSeconds <= 0)
                throw BadArguments{"--timeout takes a number of seconds, not \"" + value + "\""};
        } else {
            words.push_back(word);
        }
    }
    if (words.size() < 2) throw BadArguments{"usage: bvx-submit SERVERDIR NAME.BVX [--wait NODEDIR] [--timeout S] [LINE ...]"};
    request.serverDirectory = words[0];
    request.requestName = words[1];
    request.lines.assign(words.begin() + 2, words.end());
    if (!platform::isDirectory(request.serverDirectory)) throw BadArguments{"the server directory " + request.serverDirectory + " does not exist"};
    checkRequestName(request.requestName);
    if (request.nodeDirectory && !platform::isDirectory(*request.nodeDirectory))
        throw BadArguments{"the node directory " + *request.nodeDirectory + " does not exist"};
    return request;
}

// A flag file in a directory, matched in any case as the server matches names.
std::optional<std::string> flagIn(const std::string& directory, const char* flagName) {
    const std::string path = platform::hostPath((std::filesystem::absolute(directory) / flagName).string());
    if (!platform::fileExists(path)) return std::nullopt;
    return path;
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Takes a flag the server wrote: prints it and removes it, as a node does.
std::optional<std::string> collectFlag(const std::string& nodeDirectory, const char* flagName) {
    const std::optional<std::string> path = flagIn(nodeDirectory, flagName);
    if (!path) return std::nullopt;
    const std::string text = withoutCarriageReturns(platform::readFileBytes(*path).value_or(""));
    std::printf("--- %s\n%s%s", flagName, text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n");
    std::fflush(stdout);
    platform::removeFile(*path);
    return text;
}

// An answer still lying in the node's directory belongs to an earlier
// request, and the server would not replace it: it goes first.
void removeOldAnswers(const std::string& nodeDirectory) {
    for (const char* flagName : {"startdl.flg", "response.flg"}) {
        if (const auto path = flagIn(nodeDirectory, flagName)) {
            std::fprintf(stderr, "bvx-submit: removed an uncollected %s from %s\n", flagName, nodeDirectory.c_str());
            platform::removeFile(*path);
        }
    }
}

int writeRequest(const SubmitRequest& request) {
    std::string text;
    for (const std::string& line : request.lines) text += line + "\r\n";
    const std::string finalPath = (std::filesystem::absolute(request.serverDirectory) / request.requestName).string();
    const std::string temporaryPath = finalPath + "." + std::to_string(::getpid()) + ".tmp";
    if (platform::createNewFile(temporaryPath, text) != platform::NewFile::created) {
        std::perror(("bvx-submit: " + temporaryPath).c_str());
        return failed;
    }
    // Renamed without replacing: a request of that name still waiting stays.
    const Status renamed = platform::renameWithoutReplacing(temporaryPath, finalPath);
    if (renamed.ok()) return submitted;
    platform::removeFile(temporaryPath);
    if (renamed.code() == StatusCode::alreadyExists)
        std::fprintf(stderr, "bvx-submit: %s is still waiting: the server has not taken the last request yet\n", finalPath.c_str());
    else
        std::fprintf(stderr, "bvx-submit: %s\n", renamed.toString().c_str());
    if (renamed.systemError() == EOPNOTSUPP)
        std::fprintf(stderr,
                     "bvx-submit: so it cannot put a request in place without risking one still waiting. Run it on "
                     "the machine that holds the server directory, or mount the share with a client that can (the "
                     "kernel's cifs or nfs client), or have the node write the request in place: the server reads "
                     "it once its writer is done with it\n");
    return failed;
}

bool holdsError(const std::string& response) {
    return response.starts_with("ERROR:") || response.find("\nERROR:") != std::string::npos;
}

int waitForAnswers(const SubmitRequest& request) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(request.timeoutSeconds);
    bool toldNoServer = false;
    while (std::chrono::steady_clock::now() < limit) {
        collectFlag(*request.nodeDirectory, "startdl.flg");
        if (const auto response = collectFlag(*request.nodeDirectory, "response.flg"))
            return holdsError(*response) ? failed : submitted;
        if (!toldNoServer && flagIn(request.serverDirectory, "noserver.flg")) {
            std::fprintf(stderr, "bvx-submit: noserver.flg is up: the server is not running; waiting anyway\n");
            toldNoServer = true;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    std::fprintf(stderr, "bvx-submit: no response.flg in %s within %g seconds\n", request.nodeDirectory->c_str(),
                 request.timeoutSeconds);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    SubmitRequest request;
    try {
        request = readArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (request.lines.empty()) request.lines = linesOfStandardInput();
        if (request.lines.empty()) throw BadArguments{"the request has no lines"};
        if (request.nodeDirectory && !hasCompath(request.lines))
            throw BadArguments{"--wait needs a COMPATH line that names the node's directory, or no answer comes"};
    } catch (const BadArguments& bad) {
        std::fprintf(stderr, "bvx-submit: %s\n", bad.message.c_str());
        return badArguments;
    }
    if (request.nodeDirectory) removeOldAnswers(*request.nodeDirectory);
    if (const int status = writeRequest(request); status != submitted) return status;
    return request.nodeDirectory ? waitForAnswers(request) : submitted;
}
