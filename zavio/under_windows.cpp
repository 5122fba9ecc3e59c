/*
 * Lets drawing reach the main screen beneath open windows. The constructor snapshots the shown
 * page, holds refresh and lays each window's saved cells back on the page, topmost first, so the
 * lowest window's cells end on top. The destructor reads the page and copies each cell into the
 * saved cells of the window covering it. It then puts the snapshot back over every covered cell
 * and restores cursor and colours.
 */
#include "zavio/under_windows.h"

#include "zavio/window.h"

namespace {

constexpr std::size_t cellOffset(int column, int row) {
    // Each cell is two bytes: column 3 of row 1 starts at byte (80 + 3) * 2 = 166.
    return static_cast<std::size_t>((row * ScreenColumns + column) * 2);
}

bool covers(Window* window, int column, int row) {
    return column >= window->left() && column <= window->coveredRight() && row >= window->top() &&
           row <= window->coveredBottom();
}

// Calls visit(column, row, offset in the window's saved cells) for each cell
// of the page the window covers.
template <typename Visit>
void forEachCoveredCell(Window* window, Visit visit) {
    const int width = window->coveredRight() - window->left() + 1;
    for (int row = window->top(); row <= window->coveredBottom(); ++row)
        for (int column = window->left(); column <= window->coveredRight(); ++column)
            visit(column, row, static_cast<std::size_t>(((row - window->top()) * width + column - window->left()) * 2));
}

std::vector<std::uint8_t> readPage() {
    std::vector<std::uint8_t> page(ScreenPageSize);
    screen->readCells(0, 0, ScreenColumns - 1, ScreenRows - 1, page.data());
    return page;
}

}  // namespace

DrawingUnderWindows::DrawingUnderWindows() : withWindows_(readPage()) {
    videoScreen().holdRefresh(true);
    screen->saveState(state_);
    // Topmost first: what the lowest window saved is the main screen itself.
    const auto& open = screen->openWindows();
    for (auto window = open.rbegin(); window != open.rend(); ++window)
        screen->writeCells((*window)->left(), (*window)->top(), (*window)->coveredRight(), (*window)->coveredBottom(),
                           (*window)->savedUnderCells().data());
}

DrawingUnderWindows::~DrawingUnderWindows() {
    std::vector<std::uint8_t> page = readPage();
    const auto& open = screen->openWindows();
    for (std::size_t k = 0; k < open.size(); ++k) {
        std::vector<std::uint8_t>& saved = open[k]->savedUnderCells();
        forEachCoveredCell(open[k], [&](int column, int row, std::size_t at) {
            // Only the lowest window covering a cell holds what the main screen shows there; a
            // higher window saved the window beneath it, which drawing here did not change.
            for (std::size_t lower = 0; lower < k; ++lower)
                if (covers(open[lower], column, row)) return;  // a lower window's cell: unchanged
            saved[at] = page[cellOffset(column, row)];
            saved[at + 1] = page[cellOffset(column, row) + 1];
        });
    }
    // Copying the snapshot over every covered cell redraws the windows exactly as they were shown
    // before.
    for (Window* window : open)
        forEachCoveredCell(window, [&](int column, int row, std::size_t) {
            page[cellOffset(column, row)] = withWindows_[cellOffset(column, row)];
            page[cellOffset(column, row) + 1] = withWindows_[cellOffset(column, row) + 1];
        });
    screen->writeCells(0, 0, ScreenColumns - 1, ScreenRows - 1, page.data());
    screen->restoreState(state_);
    videoScreen().holdRefresh(false);
}
