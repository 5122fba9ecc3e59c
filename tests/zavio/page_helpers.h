// Small helpers for reading the text page in tests.
#pragma once

#include <cstdint>
#include <string>

#include "zavio/screen.h"

struct Cell {
    std::uint8_t ch, attribute;
};

inline Cell cellAt(int column, int row) {
    std::uint8_t pair[2] = {0, 0};
    screen->readCells(column, row, column, row, pair);
    return Cell{pair[0], pair[1]};
}

// The characters of columns from..to of a row.
inline std::string rowText(int row, int from = 0, int to = 79) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(cellAt(column, row).ch);
    return text;
}

// Blanks the whole page in `attribute` and puts the cursor home.
inline void resetPage(std::uint8_t attribute = 0x07) {
    screen->setAttribute(attribute);
    screen->clearArea(0, 0, 79, 24);
    screen->setCursorShape(CursorUnderline);
}

// Fills the whole page with `ch` in `attribute`, for tests that need to see what moves.
inline void fillPage(std::uint8_t ch, std::uint8_t attribute) {
    std::string cells;
    for (int i = 0; i < 2000; ++i) {
        cells += static_cast<char>(ch);
        cells += static_cast<char>(attribute);
    }
    screen->writeCells(0, 0, 79, 24, reinterpret_cast<const std::uint8_t*>(cells.data()));
}
