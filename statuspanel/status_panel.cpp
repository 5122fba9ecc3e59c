/*
 * Keeps the day's request, task, error and event counts and redraws each one in its field of the
 * main screen's statistics box whenever it changes. The add and set methods change a count and
 * then draw it, while showKBytes and showRate only draw from the TransferTotals the panel holds by
 * reference, which other code updates. redraw repaints every field through those same methods with
 * arguments that change nothing. transferTotals and statusPanel each return one process-wide
 * instance, and the panel is bound to those totals.
 */
#include "statuspanel/status_panel.h"

#include <algorithm>
#include <limits>
#include <string>

#include "zavio/mainscreen.h"
#include "zavio/screen.h"

namespace {

// The comparison in currentRate is strict, so exactly 5000000 bytes still leaves xferRate alone.
constexpr std::int64_t rateLearningBytes = 5000000;

// Blanks the value's columns, then writes the text from its first column.
void drawValue(mainscreen::Cell cell, const std::string& text) {
    // Built once; blanking first clears what is left of a longer earlier value.
    static const std::string blanks(mainscreen::statisticsValueWidth, ' ');
    screen->gotoXY(cell.column, cell.row);
    screen->write(blanks.c_str(), static_cast<int>(blanks.size()));
    screen->gotoXY(cell.column, cell.row);
    screen->write(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void StatusPanel::addRequests(int n) {
    requests_ += static_cast<std::uint32_t>(n);
    drawValue(mainscreen::requestsValue, std::to_string(requests_));
}

void StatusPanel::addTasks(int n) {
    tasks_ += n;
    drawValue(mainscreen::tasksValue, std::to_string(tasks_));
}

// Rounds down: 123456 bytes shows as 120.
void StatusPanel::showKBytes() { drawValue(mainscreen::kBytesValue, std::to_string(totals_.bytesCopied / 1024)); }

void StatusPanel::addErrors(int n) {
    errors_ += n;
    drawValue(mainscreen::errorsValue, std::to_string(errors_));
}

void StatusPanel::showRate() { drawValue(mainscreen::rateValue, std::to_string(totals_.xferRate / 1024) + " k/s"); }

void StatusPanel::setEvents(int n) {
    // Any negative n keeps events_ and only repaints it.
    if (n >= 0) events_ = static_cast<std::uint32_t>(n);
    drawValue(mainscreen::eventsValue, std::to_string(events_));
}

void StatusPanel::redraw() {
    addRequests(0);
    addTasks(0);
    showKBytes();
    addErrors(0);
    showRate();
    setEvents(-1);
}

// events_ and xferRate are kept, so the learned rate stays in force the next day.
void StatusPanel::resetDaily() {
    requests_ = 0;
    tasks_ = 0;
    errors_ = 0;
    totals_.bytesCopied = 0;
    totals_.secondsCopying = 0;
    redraw();
}

std::int32_t StatusPanel::currentRate() {
    // secondsCopying > 0 keeps the division defined. Example: 12000000 bytes over 40 s gives
    // 300000 B/s, drawn as 292 k/s.
    if (totals_.secondsCopying > 0 && totals_.bytesCopied > rateLearningBytes) {
        const std::int64_t measured = totals_.bytesCopied / totals_.secondsCopying;
        // Clamped so a huge measurement cannot wrap negative.
        totals_.xferRate = static_cast<std::int32_t>(
            std::min<std::int64_t>(measured, std::numeric_limits<std::int32_t>::max()));
        showRate();
    }
    return totals_.xferRate;
}

TransferTotals& transferTotals() {
    static TransferTotals totals;
    return totals;
}

StatusPanel& statusPanel() {
    static StatusPanel panel(transferTotals());
    return panel;
}
