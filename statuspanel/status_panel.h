// The day's transfer statistics and the status panel that shows them.
//
// StatusPanel keeps the 24-hour figures (requests, tasks, errors) and the
// number of scheduled events, and draws them with the transfer totals in
// the bottom box of the main screen. The learned transfer rate replaces the
// configured one once more than 5000000 bytes have been copied in a day.
#pragma once

#include <cstdint>

// Server-wide copy figures. Bytes are counted in 64 bits: a busy day passes
// 2 GiB easily, and a wrapped counter would show a negative total and teach
// the server a nonsense rate.
struct TransferTotals {
    std::int32_t xferRate = 0;        // bytes per second
    std::int64_t bytesCopied = 0;     // since the last daily reset
    std::int32_t secondsCopying = 0;  // whole seconds spent in those copies
};

class StatusPanel {
public:
    explicit StatusPanel(TransferTotals& totals) : totals_(totals) {}

    void addRequests(int n);
    void addTasks(int n);
    void showKBytes();
    void addErrors(int n);
    void showRate();
    void setEvents(int n);  // -1 only redraws
    void redraw();
    void resetDaily();
    // xferRate, after replacing it by the day's measured rate when enough was copied.
    std::int32_t currentRate();

    std::uint32_t requests() const { return requests_; }
    std::int32_t tasks() const { return tasks_; }
    std::int32_t errors() const { return errors_; }
    std::uint32_t events() const { return events_; }
    TransferTotals& totals() { return totals_; }

private:
    TransferTotals& totals_;
    std::uint32_t requests_ = 0;
    std::int32_t tasks_ = 0;
    std::int32_t errors_ = 0;
    std::uint32_t events_ = 0;
};

// The server-wide figures and their panel.
TransferTotals& transferTotals();
StatusPanel& statusPanel();
