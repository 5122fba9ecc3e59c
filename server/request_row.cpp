#include "server/request_row.h"

#include <algorithm>
#include <cstdio>
#include <list>

#include "platform/cp437.h"
#include "server/request.h"
#include "zavio/screen.h"

namespace {

// The server-wide list of request rows, in screen order.
std::list<RequestRow*>& requestRows() {
    static std::list<RequestRow*> rows;
    return rows;
}

using namespace mainscreen;

std::string lineSpeedText(std::int32_t bps) {
    if (bps < 10000) return std::to_string(bps);
    char text[32];
    std::snprintf(text, sizeof text, "%.1fk", bps / 1000.0);
    return text;
}

std::string answerDirectoryText(const std::string& comPath) {
    const auto width = static_cast<std::size_t>(requestAnswerDirectory.width);
    if (comPath.size() <= width) return comPath;
    return "..." + comPath.substr(comPath.size() - (width - 3));
}

}  // namespace

// Rows below the table all stand just below it: which of them comes next is
// their order in the list, and only that first one ever moves into view.
RequestRow::RequestRow(Request& request)
    : request_(request),
      screenRow_(firstRow + static_cast<int>(std::min<std::size_t>(requestRows().size(), lastDrawnRow + 1 - firstRow))) {
    requestRows().push_back(this);
}

RequestRow::~RequestRow() {
    blank();
    auto& rows = requestRows();
    auto self = std::find(rows.begin(), rows.end(), this);
    if (self == rows.end()) return;
    auto next = rows.erase(self);
    if (!drawn()) return;  // a row below the table: the rows after it stay below it
    // The rows below move up one, up to the first that comes into view; so a
    // long queue costs nothing when a request ends.
    for (auto it = next; it != rows.end(); ++it) {
        RequestRow& row = **it;
        const bool cameIntoView = !row.drawn();
        row.blank();
        --row.screenRow_;
        row.drawAll();
        if (cameIntoView) break;
    }
}

void RequestRow::writeColumn(TableColumn column, const std::string& given, bool blankFirst) {
    if (!drawn()) return;
    const std::string text = platform::utf8ToCp437(given);  // names and paths from nodes may be UTF-8
    if (blankFirst) {
        screen->gotoXY(column.column, screenRow_);
        screen->write(std::string(static_cast<std::size_t>(column.width), ' ').c_str(), column.width);
    }
    // A text longer than its column is cut, so it never runs over the frame.
    const int count = std::min<int>(column.width, static_cast<int>(text.size()));
    screen->gotoXY(column.column, screenRow_);
    screen->write(text.c_str(), count);
}

void RequestRow::blank() {
    if (!drawn()) return;
    for (TableColumn column : {requestName, requestTasks, requestBps, requestDownload, requestCriticalTime,
                               requestAnswerDirectory})
        writeColumn(column, "", true);
}

void RequestRow::drawAll() {
    if (!drawn()) return;
    drawName();
    drawRemaining();
    drawLineSpeed();
    drawDownloadStarted();
    drawCriticalTime();
    drawAnswerDirectory();
}

void RequestRow::drawName() {
    const std::string& name = request_.fileName;
    writeColumn(requestName, name.substr(0, name.find('.')), true);
}

void RequestRow::addRemaining(std::int32_t delta) {
    remaining_ += delta;
    drawRemaining();
}

void RequestRow::drawRemaining() { writeColumn(requestTasks, std::to_string(remaining_), true); }

void RequestRow::drawLineSpeed() { writeColumn(requestBps, lineSpeedText(request_.bps), true); }

void RequestRow::drawDownloadStarted() {
    writeColumn(requestDownload, request_.downloadStarted() ? "YES" : "NO ", false);
}

void RequestRow::drawCriticalTime() {
    if (!drawn()) return;  // formatting the time costs more than the rest of the row
    writeColumn(requestCriticalTime, platform::formatRowTime(request_.criticalTime), false);
}

void RequestRow::drawAnswerDirectory() {
    writeColumn(requestAnswerDirectory, answerDirectoryText(request_.comPath), true);
}

void RequestRow::markServed() {
    if (!drawn()) return;
    screen->setForeground(12);
    screen->setBackground(0);
    screen->gotoXY(servedMarkerLeft, screenRow_);
    screen->write("\xAF", 1);
    screen->gotoXY(servedMarkerRight, screenRow_);
    screen->write("\xAE", 1);
    screen->setForeground(14);
    screen->setBackground(1);
}

void RequestRow::unmarkServed() {
    if (!drawn()) return;
    screen->setBackground(0);
    screen->gotoXY(servedMarkerLeft, screenRow_);
    screen->write(" ", 1);
    screen->gotoXY(servedMarkerRight, screenRow_);
    screen->write(" ", 1);
    screen->setForeground(14);
    screen->setBackground(1);
}
