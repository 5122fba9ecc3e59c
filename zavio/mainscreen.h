// The main console screen: its painted image and where everything on it
// stands. The image is built from these numbers, and every writer of the
// screen (request rows, statistics, the clock, the activity window) takes
// its cells from here.
#pragma once

#include <cstdint>

#include "base/version.h"

namespace mainscreen {

// The version the title bar shows (and the journal's start line names).
inline constexpr const auto& versionText = brevix::titleVersion;

struct Cell {
    int column;
    int row;
};

// A column of the request table: where its text starts and how wide it is.
struct TableColumn {
    int column;
    int width;
};

struct Area {
    int left, top, right, bottom;
};

// The request table: frame from column 1 to 78, rows 2 to 13, one request
// per data row. The header of each column stands one column left of its text.
constexpr int tableLeft = 1, tableRight = 78, tableTop = 2, tableHeaderRow = 3, tableRuleRow = 4, tableBottom = 13;
constexpr int firstRequestRow = 5, lastRequestRow = 12;
constexpr int tableBars[] = {12, 20, 28, 34, 51};
constexpr TableColumn requestName{3, 8};
constexpr TableColumn requestTasks{14, 6};
constexpr TableColumn requestBps{22, 6};
constexpr TableColumn requestDownload{30, 4};
constexpr TableColumn requestCriticalTime{36, 15};
constexpr TableColumn requestAnswerDirectory{53, 24};
// The markers of the row being served, at both edges of the page.
constexpr int servedMarkerLeft = 0, servedMarkerRight = 79;

// The clock in the title line: MM/DD hh:mm am|pm.
constexpr Cell clock{65, 0};

// The Current Activity box (frame rows 15 to 20) and its interior, the
// activity window.
constexpr int activityFrameTop = 15;
constexpr Area activity{1, 16, 78, 19};

// The statistics box: frame rows 20 to 23, split at column 39. Each value
// gets statisticsValueWidth columns right of its label.
constexpr int statisticsTop = 20, statisticsDivider = 39, statisticsBottom = 23;
constexpr int statisticsValueWidth = 8;
constexpr Cell requestsValue{13, 21};
constexpr Cell tasksValue{13, 22};
constexpr Cell kBytesValue{29, 21};
constexpr Cell errorsValue{29, 22};
constexpr Cell rateValue{52, 21};
constexpr Cell eventsValue{52, 22};

// The notice line at the bottom.
constexpr int noticeRow = 24;

}  // namespace mainscreen

// The main console screen, cell for cell in the page layout (a reference to
// a table built at compile time; use it as the array it names).
extern const std::uint8_t (&MainScreenImage)[4000];
