#include "server/request_reader.h"

#include <optional>

#include "discs/copy_command.h"
#include "discs/statistics.h"
#include "discs/xdisk_command.h"
#include "events/eventlist.h"
#include "language/leading_number.h"
#include "language/request_line.h"
#include "platform/dosfile.h"
#include "server/program_commands.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "zavbase/filebuffer.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

namespace {

constexpr char requestPattern[] = "*.BVX";

// CHECKFILES: true when one of the names separated by ";" matches a file.
bool checkFiles(const Request& request, const std::string& names) {
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(';', start), names.size());
        const std::string name = names.substr(start, end - start);
        FileBuffer search;
        if (!name.empty() && !search.findFirst(name)) {
            activityWindow.newLine() << request.fileName << ": " << name << " "
                                     << " was found.  Loading tasks.";
            return true;
        }
        start = end + 1;
    }
    return false;
}

void appendCommand(Request& request, std::unique_ptr<Command> command) {
    request.commands.push_back(std::move(command));
    statusPanel().addTasks(1);
}

std::unique_ptr<Command> makeCommand(const RequestLine& line) {
    DiscLibrary& library = serverApp().discLibrary;
    if (line.key == "COPY") return std::make_unique<CopyCommand>(line.value, line.chained, library);
    if (line.key == "XDISK") return std::make_unique<XDiskCommand>(line.value, line.chained, library);
    if (line.key == "SHELL") return std::make_unique<ShellCommand>(line.value, line.chained);
    if (line.key == "SPAWN") return std::make_unique<SpawnCommand>(line.value, line.chained);
    return nullptr;
}

// Acts on one line; false when the rest of the file is not to be read.
bool actOnLine(Request& request, const RequestLine& line, RequestText& text) {
    if (line.key == "BPS") {
        request.bps = leadingNumber(line.value);
    } else if (line.key == "COMPATH") {
        request.comPath = line.value;
        if (request.comPath.back() != '\\') request.comPath += '\\';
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

}  // namespace

void readRequestFile(Request& request) {
    if (serverApp().beepOnRequest) beep(1568, 100);
    activityWindow.newLine() << "Loading request: " << request.fileName << " at "
                             << platform::DateTime{platform::clockNow()};

    std::optional<std::string> bytes = platform::readFileBytes(request.fileName);
    if (!bytes) {
        activityWindow.newLine() << "Cannot read " << request.fileName;
        platform::removeFile(request.fileName);
        return;
    }

    const std::size_t commandsBefore = request.commands.size();
    RequestText text(std::move(*bytes));
    while (std::optional<std::string> line = text.nextLine()) {
        const RequestLine parsed = parseRequestLine(*line);
        if (parsed.value.empty()) continue;
        if (!actOnLine(request, parsed, text)) break;
    }
    platform::removeFile(request.fileName);

    request.row->addRemaining(static_cast<std::int32_t>(request.commands.size() - commandsBefore));
    request.row->drawAll();
}

bool loadRequest(Request& request, const std::string& fileName) {
    request.fileName = fileName;
    request.row = std::make_unique<RequestRow>(request);
    request.deliveredSeconds = 0;
    request.bps = 0;
    readRequestFile(request);

    request.current = request.commands.begin();
    if (request.commands.empty()) return true;
    request.downloadTimer.reset();
    computeCriticalTime(request);
    return false;
}

void scanForRequests(RequestQueue& queue) {
    FileBuffer search;
    for (bool none = search.findFirst(requestPattern); !none; none = search.findNext()) {
        const std::string name = search.name();
        if (Request* queued = queue.find(name)) {
            readRequestFile(*queued);  // its new commands run after the ones it has
            continue;
        }
        auto request = std::make_unique<Request>(name);
        if (loadRequest(*request, name)) continue;
        queue.requests.push_back(std::move(request));
        statusPanel().addRequests(1);
    }
    queue.nextScanTime = platform::clockNow() + 2;
}
