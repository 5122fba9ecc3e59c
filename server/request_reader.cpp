#include "server/request_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "commands/copy_command.h"
#include "commands/failure_report.h"
#include "commands/xdisk_command.h"
#include "discs/node_policy.h"
#include "events/eventlist.h"
#include "language/leading_number.h"
#include "language/request_line.h"
#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/letter_case.h"
#include "programs/program.h"
#include "server/program_commands.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "statuspanel/status_panel.h"
#include "zavio/logwindow.h"

namespace {

constexpr char requestPattern[] = "*.BVX";

// CHECKFILES: true when one of the names separated by ";" matches a file the
// node may see. A name the policy refuses matches nothing.
bool checkFiles(const Request& request, const std::string& names) {
    const NodePolicy& policy = serverApp().nodePolicy;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(';', start), names.size());
        const std::string name = names.substr(start, end - start);
        const Result<bool> found = name.empty() ? Result<bool>(false) : policy.anyReadableMatch(name);
        if (!found.ok()) reportRefusedLine(request.fileName, "CHECKFILES", found.status());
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
        return reportRefusedLine(request.fileName, "COMPATH", allowed);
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

// A regular file itself, not a link to one: how many names it has; 0 when it is none.
nlink_t plainFileNames(const std::string& hostPath) {
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_nlink : 0;
}

// The bytes of a request file: a host path (the spool's) is opened as it is, a DOS name found through the drive map.
std::optional<std::string> readSource(const std::string& source) {
    if (!platform::isHostPathName(source)) return platform::readFileBytes(source);
    const platform::FileDescriptor file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    return file.valid() ? platform::readAll(file.get()) : std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> readRequestFile(Request& request, const std::string& source) {
    if (serverApp().beepOnRequest) beep(1568, 100);
    activityWindow.newLine() << "Loading request: " << request.fileName << " at "
                             << platform::DateTime{platform::clockNow()};

    std::optional<std::string> bytes = readSource(source);
    if (!bytes) {
        const Status unread = Status::fromErrno(errno);
        activityWindow.newLine() << "Cannot read " << request.fileName << ": " << unread.reason();
        return std::nullopt;
    }

    const std::uint64_t bytesRead = bytes->size();
    const std::size_t commandsBefore = request.commands.size();
    RequestText text(std::move(*bytes));
    while (std::optional<std::string> line = text.nextLine()) {
        const RequestLine parsed = parseRequestLine(*line);
        if (parsed.value.empty()) continue;
        if (!actOnLine(request, parsed, text)) break;
    }

    request.row->addRemaining(static_cast<std::int32_t>(request.commands.size() - commandsBefore));
    request.row->drawAll();
    return bytesRead;
}

namespace {

void startLoading(Request& request) {
    request.row = std::make_unique<RequestRow>(request);
    request.deliveredSeconds = 0;
    request.bps = 0;
}

// True when the request has no command and is to be discarded.
bool finishLoading(Request& request) {
    request.current = request.commands.begin();
    request.firstUnnoted = request.current;
    if (request.commands.empty()) return true;
    request.downloadTimer.reset();
    computeCriticalTime(request);
    return false;
}

}  // namespace

bool loadRequest(Request& request, const std::string& source) {
    startLoading(request);
    static_cast<void>(readRequestFile(request, source));
    return finishLoading(request);
}

// Reads a file of the request in the spool and notes how much of it was read:
// lines a node adds to it later are read apart. False when it cannot be read.
bool readSpooledFile(RequestQueue& queue, Request& request, const SpooledFile& file) {
    const std::optional<std::uint64_t> bytesRead = readRequestFile(request, file.hostPath);
    if (bytesRead) queue.spool.noteRead(file, *bytesRead, *request.spooled);
    return bytesRead.has_value();
}

Request* admitSpooledRequest(RequestQueue& queue, const std::shared_ptr<SpooledRequest>& spooled) {
    auto request = std::make_unique<Request>(spooled->requestName());
    request->spooled = spooled;
    startLoading(*request);
    bool read = false;
    for (const std::string& path : spooled->files())  // the first, then those added to it before a restart
        read = readSpooledFile(queue, *request, {spooled->requestName(), path, spooled->number()}) || read;
    if (finishLoading(*request)) {
        if (read) activityWindow.newLine() << spooled->requestName() << " holds no command to run: removed";
        spooled->release();
        return nullptr;
    }
    if (request->comPath.empty())
        activityWindow.newLine() << spooled->requestName() << " has no COMPATH: it will not be answered";
    Request& queued = queue.add(std::move(request));
    statusPanel().addRequests(1);
    return &queued;
}

namespace {

// A file taken into the spool: added to the queued request of its name, or a request of its own.
void queueSpooledFile(RequestQueue& queue, const SpooledFile& file) {
    if (Request* queued = queue.find(file.requestName); queued && queued->spooled) {
        (void)queued->spooled->addFile(file);
        readSpooledFile(queue, *queued, file);  // its new commands run after the ones it has
        return;
    }
    admitSpooledRequest(queue, std::make_shared<SpooledRequest>(queue.spool, file));
}

}  // namespace

namespace {

// Takes in the changes reported since the last look; the spool learns which files taken had no writer.
void collectChanges(RequestQueue& queue, double now) {
    queue.readiness.collectChanges(now);
    for (const std::string& spooled : queue.readiness.takeClosedSpoolFiles()) queue.spool.writerClosed(spooled);
}

}  // namespace

void watchRequestFiles(RequestQueue& queue) { collectChanges(queue, platform::steadySeconds()); }

void scanForRequests(RequestQueue& queue) {
    const double now = platform::steadySeconds();
    const double settleSeconds = serverApp().settings.requestSettleSeconds;
    RequestReadiness& readiness = queue.readiness;
    collectChanges(queue, now);
    if (const std::string notice = readiness.takeNotice(); !notice.empty()) activityWindow.newLine() << notice;
    for (const platform::FoundFile& found : platform::findMatchingFiles(requestPattern)) {
        if (platform::isDeviceName(found.name)) continue;
        const nlink_t names = plainFileNames(found.hostPath);
        if (names == 0 || !readiness.ready(found, now, settleSeconds) || queue.spool.givenUp(found)) continue;
        const Result<SpooledFile> taken = queue.spool.take(found);
        if (!taken) {
            if (!queue.spool.writable()) break;  // said once; the rest wait until it can be written
            continue;
        }
        readiness.taken(found.hostPath, taken->hostPath, names == 1);
        queueSpooledFile(queue, *taken);
    }
    for (const GrownLines& grown : queue.spool.takeAddedLines(readiness, now, settleSeconds)) {
        activityWindow.newLine() << grown.added.requestName << " grew after the server had read it ("
                                 << grown.grewIn << "): the added lines are read as a request file of their own";
        queueSpooledFile(queue, grown.added);
    }
    readiness.endLook();
    queue.nextScanAt = platform::steadySeconds() + 2;
}
