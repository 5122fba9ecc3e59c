// RequestRow: how one request shows in the request table of the main screen.
#pragma once

#include <cstdint>
#include <string>

#include "zavio/mainscreen.h"

class Request;

// The on-screen row of one request in the request table. Rows are numbered
// from the table's first data row in list order; only the table's rows are
// drawn, the others all stand just below the table (lastDrawnRow + 1) until
// rows above them go away.
class RequestRow {
public:
    static constexpr int firstRow = mainscreen::firstRequestRow;
    static constexpr int lastDrawnRow = mainscreen::lastRequestRow;

    explicit RequestRow(Request& request);
    ~RequestRow();  // removes the row from the list and the screen
    RequestRow(const RequestRow&) = delete;
    RequestRow& operator=(const RequestRow&) = delete;

    int screenRow() const { return screenRow_; }
    std::int32_t remaining() const { return remaining_; }
    bool drawn() const { return screenRow_ <= lastDrawnRow; }

    void drawAll();
    void drawName();
    void addRemaining(std::int32_t delta);  // and draw the Tasks column
    void drawRemaining();
    void drawLineSpeed();
    void drawDownloadStarted();
    void drawCriticalTime();
    void drawAnswerDirectory();
    void markServed();
    void unmarkServed();

private:
    void blank();
    void writeColumn(mainscreen::TableColumn column, const std::string& text, bool blankFirst);

    Request& request_;
    int screenRow_;
    std::int32_t remaining_ = 0;
};
