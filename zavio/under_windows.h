// Drawing under open windows: while a dialog is open, the main screen goes on
// changing beneath it (requests served, lines logged, the clock). For the
// life of a DrawingUnderWindows the page shows what the open windows cover,
// and the terminal is not refreshed; at its end each window's saved cells
// take the changes made under it and the windows stand on the page again as
// they were, cursor and colours included. A window closed later therefore
// uncovers the main screen as it is then.
#pragma once

#include <cstdint>
#include <vector>

#include "zavio/screen.h"

class DrawingUnderWindows {
public:
    DrawingUnderWindows();
    ~DrawingUnderWindows();
    DrawingUnderWindows(const DrawingUnderWindows&) = delete;
    DrawingUnderWindows& operator=(const DrawingUnderWindows&) = delete;

private:
    std::vector<std::uint8_t> withWindows_;  // the whole page as it was shown
    ScreenState state_;
};
