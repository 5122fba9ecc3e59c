// The disc tests' server directory, with the lines the commands write to the
// activity window recorded.
#pragma once

#include <string>
#include <vector>

#include "tests/discs/disc_library_fixture.h"
#include "zavio/logwindow.h"

class DiscCommandTest : public DiscLibraryTest {
protected:
    void SetUp() override {
        DiscLibraryTest::SetUp();
        activityWindow.newLine();
        lines_.clear();
        activityWindow.setLineSink([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        activityWindow.setLineSink(nullptr);
        DiscLibraryTest::TearDown();
    }

    // Lines of the activity window written since SetUp (the open line included).
    std::vector<std::string> activityLines() {
        activityWindow.newLine();
        return lines_;
    }

private:
    std::vector<std::string> lines_;
};
