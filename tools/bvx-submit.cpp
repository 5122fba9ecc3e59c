// bvx-submit: a request for native Linux nodes and scripts.
//
//   bvx-submit SERVERDIR NAME.BVX [--wait NODEDIR] [--timeout SECONDS] [--] [LINE ...]
//
// Writes the lines (the arguments, or standard input) as a DOS text request
// file into the server directory: under a temporary name first, then renamed,
// so the server never reads half a request, and never over a request of that
// name still waiting. With --wait it waits for this request's answer in the
// node's directory: the response that names the request and lists its
// commands (and the download-start file that comes before it), prints it and
// removes it, as a node does. Answers to other requests are left alone; while
// an earlier answer waits for the node to collect it, it does not start.
// Exit status: 0 when the request was written (with --wait: its response came
// and held no ERROR: line), 1 when it failed, 2 for bad arguments.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/version.h"
#include "config/control_files.h"
#include "language/request_line.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"
#include "tools/answer_match.h"
#include "tools/submit_arguments.h"

namespace {

constexpr int submitted = 0;
constexpr int failed = 1;
constexpr int badArguments = 2;
constexpr auto pollInterval = std::chrono::milliseconds(100);
constexpr char startFlag[] = "startdl.flg";
constexpr char responseFlag[] = "response.flg";

bool hasCompath(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        const RequestLine parsed = parseRequestLine(line);
        return parsed.key == "COMPATH" && !parsed.value.empty();
    });
}

std::vector<std::string> linesOfStandardInput() {
    if (isatty(STDIN_FILENO))
        std::fprintf(stderr, "bvx-submit: reading the request's lines from the terminal; end them with Ctrl-D "
                             "(or give them as arguments)\n");
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A flag file in a directory, matched in any case as the server matches names.
std::optional<std::string> flagIn(const std::string& directory, const char* flagName) {
    const std::string path = platform::hostPath((std::filesystem::absolute(directory) / flagName).string());
    if (!platform::fileExists(path)) return std::nullopt;
    return path;
}

std::string flagText(const std::string& path) {
    std::string text = platform::readFileBytes(path).value_or("");
    std::erase(text, '\r');
    return text;
}

// Prints an answer that is this request's and removes it, as a node does.
void collect(const std::string& path, const char* flagName, const std::string& text) {
    std::printf("--- %s\n%s%s", flagName, text.c_str(), text.empty() || text.back() == '\n' ? "" : "\n");
    std::fflush(stdout);
    platform::removeFile(path);
}

std::string whoseAnswer(const std::string& text) {
    const std::optional<std::string> name = answeredRequestName(text);
    return name ? "the answer to " + *name : "an answer that names no request";
}

std::string sameDirectory(const std::string& path) { return platform::resolvedHostPath(std::filesystem::absolute(path).string()); }

// The first line of each entry in the server's outbox names the directory
// its answer waits for.
std::optional<std::string> outboxEntryFor(const std::string& nodeDirectory) {
    const std::string outbox = platform::hostPath(outboxDirectory);
    DIR* directory = ::opendir(outbox.c_str());
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> found;
    const std::string wanted = sameDirectory(nodeDirectory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = platform::upperCased(entry->d_name);
        if (!name.ends_with(".ANS") && !name.ends_with(".SENT")) continue;
        const std::string text = platform::readFileBytes(outbox + "/" + entry->d_name).value_or("");
        std::string answerDirectory = text.substr(0, text.find_first_of("\r\n"));
        if (answerDirectory.empty() || platform::resolvedHostPath(platform::hostPath(answerDirectory)) != wanted) continue;
        found = std::string(outboxDirectory) + "\\" + entry->d_name;
        break;
    }
    ::closedir(directory);
    return found;
}

// Why the request must not go yet: an earlier answer for the node's
// directory that the node has not collected. The server sends no new answer
// there until it is, and this one must not be taken for ours.
std::optional<std::string> earlierAnswer(const SubmitRequest& request) {
    const std::string& node = *request.nodeDirectory;
    for (const char* flagName : {responseFlag, startFlag}) {
        const std::optional<std::string> path = flagIn(node, flagName);
        if (!path) continue;
        const std::string owner = flagName == responseFlag ? whoseAnswer(flagText(*path)) : "an earlier request's download start";
        return *path + " (" + owner + ") is not collected yet, and the server sends no new " + flagName +
               " there until it is: the node collects it (or remove it), then submit again";
    }
    if (const std::optional<std::string> entry = outboxEntryFor(node))
        return "an earlier answer for " + node + " waits in the server's outbox (" + *entry +
               ") and goes there first: collect it when it comes, then submit again";
    return std::nullopt;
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

// Waits for the request's own answers in the node's directory.
class AnswerWaiter {
public:
    explicit AnswerWaiter(const SubmitRequest& request) : request_(request), node_(*request.nodeDirectory) {}

    int wait() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(request_.timeoutSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            // A download start names no request; one that comes after this
            // request was written, with no earlier answer pending, is its own.
            if (const auto path = flagIn(node_, startFlag)) collect(*path, startFlag, flagText(*path));
            if (const std::optional<int> status = ownResponse()) return *status;
            noteNoServer();
            std::this_thread::sleep_for(pollInterval);
        }
        std::fprintf(stderr, "bvx-submit: no response to %s in %s within %g seconds%s\n", request_.requestName.c_str(),
                     node_.c_str(), request_.timeoutSeconds,
                     foreign_.empty() ? "" : ("; its answer cannot come while " + foreign_ + " lies there").c_str());
        return failed;
    }

private:
    // The exit status when this request's response has come.
    std::optional<int> ownResponse() {
        const std::optional<std::string> path = flagIn(node_, responseFlag);
        if (!path) return std::nullopt;
        const std::string text = flagText(*path);
        if (answersRequest(text, request_.requestName, request_.lines)) {
            collect(*path, responseFlag, text);
            return holdsError(text) ? failed : submitted;
        }
        const std::string foreign = *path + " (" + whoseAnswer(text) + ")";
        if (foreign != foreign_)
            std::fprintf(stderr, "bvx-submit: %s is not this request's answer: left for its node; waiting\n", foreign.c_str());
        foreign_ = foreign;
        return std::nullopt;
    }

    void noteNoServer() {
        if (toldNoServer_ || !flagIn(request_.serverDirectory, "noserver.flg")) return;
        std::fprintf(stderr, "bvx-submit: noserver.flg is up: the server is not running; waiting anyway\n");
        toldNoServer_ = true;
    }

    const SubmitRequest& request_;
    const std::string& node_;
    std::string foreign_;  // the other request's response lying in the way, when one does
    bool toldNoServer_ = false;
};

// The request to carry out, or the exit status when there is none.
std::optional<SubmitRequest> requestOf(int argc, char** argv, int& status) {
    try {
        SubmitRequest request = readSubmitArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (request.action == SubmitRequest::Action::help) std::fputs(submitHelp().c_str(), stdout);
        if (request.action == SubmitRequest::Action::version) std::printf("bvx-submit %s\n", brevix::version);
        if (request.action != SubmitRequest::Action::submit) return std::nullopt;
        if (request.lines.empty()) request.lines = linesOfStandardInput();
        if (request.lines.empty()) throw SubmitArgumentError("the request has no lines");
        if (request.nodeDirectory && !hasCompath(request.lines))
            throw SubmitArgumentError("--wait needs a COMPATH line that names the node's directory, or no answer comes");
        return request;
    } catch (const SubmitArgumentError& bad) {
        std::fprintf(stderr, "bvx-submit: %s\n", bad.what());
        status = badArguments;
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = submitted;
    const std::optional<SubmitRequest> request = requestOf(argc, argv, status);
    if (!request) return status;
    if (request->nodeDirectory) {
        // The outbox's entries name DOS directories, read through the server's drive map.
        platform::initDosFileSystem(std::filesystem::absolute(request->serverDirectory).lexically_normal().string());
        if (const std::optional<std::string> earlier = earlierAnswer(*request)) {
            std::fprintf(stderr, "bvx-submit: not submitted: %s\n", earlier->c_str());
            return failed;
        }
    }
    if (const int written = writeRequest(*request); written != submitted) return written;
    return request->nodeDirectory ? AnswerWaiter(*request).wait() : submitted;
}
