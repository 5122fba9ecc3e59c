// Shared set-up for the field and form tests: a blank page, the keyboard's
// switches as at start-up and no keys left over afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/screen.h"

struct Switches {
    bool insert = false, exitAtEdges = false, upperCase = false;
};

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the whole page from 0,0 to 79,24 and resets the switches, so each test starts
        // from the same screen and keyboard state.
        screen->setAttribute(0x07);
        screen->clearArea(0, 0, 79, 24);
        setSwitches({});
    }
    void TearDown() override {
        setSwitches({});
        // Empties the key script so unread keys cannot reach the next test.
        useScriptedKeys({});
    }
    static void setSwitches(const Switches& s) {
        keyboard->insertMode = s.insert;
        keyboard->exitAtEdges = s.exitAtEdges;
        keyboard->upperCase = s.upperCase;
        // clearOnFirstKey is always set back to true, since Switches has no member for it.
        keyboard->clearOnFirstKey = true;
    }
    // readCells fills one character and its attribute: part 0 is the character, part 1 the
    // attribute.
    static std::uint8_t cell(int column, int row, int part = 0) {
        std::uint8_t pair[2] = {0, 0};
        screen->readCells(column, row, column, row, pair);
        return pair[part];
    }
    static std::string rowText(int row, int from, int count) {
        std::string text;
        for (int column = from; column < from + count; ++column) text += static_cast<char>(cell(column, row));
        return text;
    }
};

// The cell where editAt puts the cursor and where the field tables read.
constexpr int Row = 5, Column = 10;
