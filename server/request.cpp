#include "server/request.h"

#include <algorithm>
#include <cstdio>

#include "zavio/screen.h"

namespace {

// The server-wide list of request rows, in screen order.
std::list<RequestRow*>& requestRows() {
    static std::list<RequestRow*> rows;
    return rows;
}

constexpr int nameColumn = 3, nameWidth = 8;
constexpr int tasksColumn = 14, tasksWidth = 6;
constexpr int bpsColumn = 22, bpsWidth = 6;
constexpr int dlColumn = 30, dlWidth = 4;
constexpr int timeColumn = 36, timeWidth = 15;
constexpr int pathColumn = 53, pathWidth = 24;

std::string lineSpeedText(std::int32_t bps) {
    if (bps < 10000) return std::to_string(bps);
    char text[32];
    std::snprintf(text, sizeof text, "%.1fk", bps / 1000.0);
    return text;
}

std::string answerDirectoryText(const std::string& comPath) {
    if (comPath.size() <= static_cast<std::size_t>(pathWidth)) return comPath;
    return "..." + comPath.substr(comPath.size() - (pathWidth - 3));
}

}  // namespace

RequestRow::RequestRow(Request& request)
    : request_(request), screenRow_(firstRow + static_cast<int>(requestRows().size())) {
    requestRows().push_back(this);
}

RequestRow::~RequestRow() {
    blank();
    auto& rows = requestRows();
    auto self = std::find(rows.begin(), rows.end(), this);
    if (self == rows.end()) return;
    auto next = rows.erase(self);
    for (auto it = next; it != rows.end(); ++it) {
        (*it)->blank();
        --(*it)->screenRow_;
        (*it)->drawAll();
    }
}

void RequestRow::writeColumn(int column, int width, const std::string& text, bool blankFirst) {
    if (!drawn()) return;
    if (blankFirst) {
        screen->gotoXY(column, screenRow_);
        screen->write(std::string(width, ' ').c_str(), width);
    }
    // A text longer than its column is cut, so it never runs over the frame.
    const int count = std::min<int>(width, static_cast<int>(text.size()));
    screen->gotoXY(column, screenRow_);
    screen->write(text.c_str(), count);
}

void RequestRow::blank() {
    if (!drawn()) return;
    const std::pair<int, int> columns[] = {{nameColumn, nameWidth}, {tasksColumn, tasksWidth},
                                           {bpsColumn, bpsWidth},   {dlColumn, dlWidth},
                                           {timeColumn, timeWidth}, {pathColumn, pathWidth}};
    for (auto [column, width] : columns) writeColumn(column, width, "", true);
}

void RequestRow::drawAll() {
    drawName();
    drawRemaining();
    drawLineSpeed();
    drawDownloadStarted();
    drawCriticalTime();
    drawAnswerDirectory();
}

void RequestRow::drawName() {
    const std::string& name = request_.fileName;
    writeColumn(nameColumn, nameWidth, name.substr(0, name.find('.')), true);
}

void RequestRow::addRemaining(std::int32_t delta) {
    remaining_ += delta;
    drawRemaining();
}

void RequestRow::drawRemaining() { writeColumn(tasksColumn, tasksWidth, std::to_string(remaining_), true); }

void RequestRow::drawLineSpeed() { writeColumn(bpsColumn, bpsWidth, lineSpeedText(request_.bps), true); }

void RequestRow::drawDownloadStarted() {
    writeColumn(dlColumn, dlWidth, request_.downloadStarted() ? "YES" : "NO ", false);
}

void RequestRow::drawCriticalTime() {
    writeColumn(timeColumn, timeWidth, platform::formatRowTime(request_.criticalTime), false);
}

void RequestRow::drawAnswerDirectory() {
    writeColumn(pathColumn, pathWidth, answerDirectoryText(request_.comPath), true);
}

void RequestRow::markServed() {
    if (!drawn()) return;
    screen->setForeground(12);
    screen->setBackground(0);
    screen->gotoXY(0, screenRow_);
    screen->write("\xAF", 1);
    screen->gotoXY(79, screenRow_);
    screen->write("\xAE", 1);
    screen->setForeground(14);
    screen->setBackground(1);
}

void RequestRow::unmarkServed() {
    if (!drawn()) return;
    screen->setBackground(0);
    screen->gotoXY(0, screenRow_);
    screen->write(" ", 1);
    screen->gotoXY(79, screenRow_);
    screen->write(" ", 1);
    screen->setForeground(14);
    screen->setBackground(1);
}

Request::Request(std::string name) : current(commands.end()), fileName(std::move(name)) {}

Request::~Request() {
    row.reset();
    commands.clear();
}

RequestQueue::RequestQueue() : nextScanTime(platform::clockNow()) {}

Request* RequestQueue::find(const std::string& fileName) const {
    for (const auto& request : requests)
        if (request->fileName == fileName) return request.get();
    return nullptr;
}

void RequestQueue::remove(Request* request) {
    if (current == request) current = nullptr;
    requests.remove_if([request](const std::unique_ptr<Request>& r) { return r.get() == request; });
}
