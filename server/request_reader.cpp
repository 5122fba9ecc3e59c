#include "server/request_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "discs/copy_command.h"
#include "discs/node_policy.h"
#include "discs/statistics.h"
#include "discs/xdisk_command.h"
#include "events/eventlist.h"
#include "language/leading_number.h"
#include "language/request_line.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/dosfile.h"
#include "platform/file_descriptor.h"
#include "platform/letter_case.h"
#include "server/program_commands.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

namespace {

constexpr char requestPattern[] = "*.BVX";

// A line the node policy refuses: said in the activity window and counted.
void reportRefusedLine(const Request& request, const std::string& key, const Status& refusal) {
    activityWindow.newLine() << request.fileName << ": " << key << " refused: " << refusal.reason();
    statusPanel().addErrors(1);
}

// CHECKFILES: true when one of the names separated by ";" matches a file the
// node may see. A name the policy refuses matches nothing.
bool checkFiles(const Request& request, const std::string& names) {
    const NodePolicy& policy = serverApp().nodePolicy;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(';', start), names.size());
        const std::string name = names.substr(start, end - start);
        const Result<bool> found = name.empty() ? Result<bool>(false) : policy.anyReadableMatch(name);
        if (!found.ok()) reportRefusedLine(request, "CHECKFILES", found.status());
        if (found.ok() && *found) {
            activityWindow.newLine() << request.fileName << ": " << name << " "
                                     << " was found.  Loading tasks.";
            return true;
        }
        start = end + 1;
    }
    return false;
}

// COMPATH: the answer directory, unless the policy refuses answers there.
void setAnswerDirectory(Request& request, const std::string& comPath) {
    if (const Status allowed = serverApp().nodePolicy.mayAnswerInto(comPath); !allowed.ok())
        return reportRefusedLine(request, "COMPATH", allowed);
    request.comPath = comPath;
    if (request.comPath.back() != '\\') request.comPath += '\\';
}

void appendCommand(Request& request, std::unique_ptr<Command> command) {
    request.commands.push_back(std::move(command));
    statusPanel().addTasks(1);
}

std::unique_ptr<Command> makeCommand(const RequestLine& line) {
    DiscLibrary& library = serverApp().discLibrary;
    const NodePolicy& policy = serverApp().nodePolicy;
    if (line.key == "COPY") return std::make_unique<CopyCommand>(line.value, line.chained, library, policy);
    if (line.key == "XDISK") return std::make_unique<XDiskCommand>(line.value, line.chained, library);
    if (line.key == "SHELL") return std::make_unique<ShellCommand>(line.value, line.chained, policy);
    if (line.key == "SPAWN") return std::make_unique<SpawnCommand>(line.value, line.chained, policy);
    return nullptr;
}

// Acts on one line; false when the rest of the file is not to be read.
bool actOnLine(Request& request, const RequestLine& line, RequestText& text) {
    if (line.key == "BPS") {
        request.bps = leadingNumber(line.value);
    } else if (line.key == "COMPATH") {
        setAnswerDirectory(request, line.value);
    } else if (line.key == "EVENT") {
        loadEvent(request.fileName, request.comPath, text.rest(), line.value, serverState().clockTime);
        return false;
    } else if (line.key == "KILLEVENT") {
        killEvent(leadingNumber(line.value));
    } else if (line.key == "CHECKFILES") {
        return checkFiles(request, line.value);
    } else if (auto command = makeCommand(line)) {
        appendCommand(request, std::move(command));
    } else {
        activityWindow.newLine() << request.fileName << " - INVALID COMMAND: " << line.key << " " << line.value;
        statusPanel().addErrors(1);
    }
    return true;
}

// A regular file itself, not a link to one.
bool isPlainFile(const std::string& hostPath) {
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that does not end in a line end and was changed in the last two
// seconds is still being written by its node: it waits for the next scan.
bool stillBeingWritten(const platform::FoundFile& file) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    const std::int64_t age = nowNanoseconds - file.modifiedNanoseconds;
    constexpr std::int64_t twoSeconds = std::int64_t{2} * 1000000000;
    if (age >= twoSeconds || age <= -twoSeconds) return false;  // a clock set back makes no file young for long
    if (file.size == 0) return true;
    const platform::FileDescriptor in(::open(file.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    char last = 0;
    if (!in.valid() || ::pread(in.get(), &last, 1, static_cast<off_t>(file.size - 1)) != 1) return true;
    return last != '\n' && last != '\x1a';
}

// After a restart: the commands that had run keep their results and are not run again.
void skipCommandsDone(Request& request, const std::vector<std::string>& results) {
    if (results.empty() || results.size() >= request.commands.size()) return;
    for (const std::string& result : results) {
        (*request.current)->result = result;
        ++request.current;
    }
    request.row->addRemaining(-static_cast<std::int32_t>(results.size()));
    activityWindow.newLine() << request.fileName << ": going on from command " << std::to_string(results.size() + 1);
    computeCriticalTime(request);
}

}  // namespace

void readRequestFile(Request& request, const std::string& source) {
    if (serverApp().beepOnRequest) beep(1568, 100);
    activityWindow.newLine() << "Loading request: " << request.fileName << " at "
                             << platform::DateTime{platform::clockNow()};

    std::optional<std::string> bytes = platform::readFileBytes(source);
    if (!bytes) {
        activityWindow.newLine() << "Cannot read " << request.fileName;
        return;
    }

    const std::size_t commandsBefore = request.commands.size();
    RequestText text(std::move(*bytes));
    while (std::optional<std::string> line = text.nextLine()) {
        const RequestLine parsed = parseRequestLine(*line);
        if (parsed.value.empty()) continue;
        if (!actOnLine(request, parsed, text)) break;
    }

    request.row->addRemaining(static_cast<std::int32_t>(request.commands.size() - commandsBefore));
    request.row->drawAll();
}

bool loadRequest(Request& request, const std::string& source) {
    request.row = std::make_unique<RequestRow>(request);
    request.deliveredSeconds = 0;
    request.bps = 0;
    readRequestFile(request, source);

    request.current = request.commands.begin();
    if (request.commands.empty()) return true;
    request.downloadTimer.reset();
    computeCriticalTime(request);
    return false;
}

namespace {

void queueSpooledFile(RequestQueue& queue, const SpooledFile& file) {
    if (Request* queued = queue.find(file.requestName)) {
        queued->spoolFiles.push_back(file.hostPath);
        readRequestFile(*queued, file.hostPath);  // its new commands run after the ones it has
        return;
    }
    auto request = std::make_unique<Request>(file.requestName);
    request->spoolFiles.push_back(file.hostPath);
    if (loadRequest(*request, file.hostPath)) {
        queue.spool.release(*request);
        return;
    }
    queue.requests.push_back(std::move(request));
    statusPanel().addRequests(1);
}

}  // namespace

void requeueSpooledRequests(RequestQueue& queue) {
    for (const SpooledFile& file : queue.spool.leftOver()) {
        activityWindow.newLine() << "Taking up " << file.requestName << " again: it was read before the server stopped";
        queueSpooledFile(queue, file);
    }
    for (const auto& request : queue.requests) skipCommandsDone(*request, queue.spool.progressOf(*request));
}

void scanForRequests(RequestQueue& queue) {
    for (const platform::FoundFile& found : platform::findMatchingFiles(requestPattern)) {
        if (platform::isDeviceName(found.name) || !isPlainFile(found.hostPath) || stillBeingWritten(found)) continue;
        const SpooledFile spooled = queue.spool.take(found.hostPath, found.name);
        if (spooled.hostPath.empty()) {
            activityWindow.newLine() << "Cannot read " << found.name;
            continue;
        }
        queueSpooledFile(queue, spooled);
    }
    queue.nextScanAt = platform::steadySeconds() + 2;
}
