// A temporary server directory with the server's shared state reset, and a
// record of the activity window's finished lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/control_files.h"
#include "platform/clock.h"
#include "platform/dospath.h"
#include "server/configuration.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "statuspanel/status_panel.h"
#include "zavbase/database.h"
#include "zavio/logwindow.h"

class ServerDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bvx-server-XXXXXX";
        directory_ = mkdtemp(pattern);
        platform::initDosFileSystem(directory_);
        serverState() = ServerState{};
        serverState().clockTime = platform::clockNow();
        serverApp().beepOnRequest = false;
        serverApp().answers = AnswerOutbox("CTL\\OUTBOX");
        transferTotals() = TransferTotals{};
        transferTotals().xferRate = 40000;
        statusPanel().resetDaily();
        activityWindow.setLogFile(nullptr);
        activityWindow.newLine();
        activityWindow.setLineSink([this](const std::string& line) { lines_.push_back(line); });
    }

    void TearDown() override {
        activityWindow.setLineSink({});
        platform::setClockForTests({});
        platform::setSteadyClockForTests({});
        std::filesystem::remove_all(directory_);
    }

    std::string path(const std::string& name) const { return directory_ + "/" + name; }

    // Writes the file whole under another name and moves it into place, as a careful node does.
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name) + ".part", std::ios::binary) << bytes;
        std::filesystem::rename(path(name) + ".part", path(name));
    }

    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // One field of the configuration record as text, trailing blanks removed.
    static std::string storedConfiguration(const char* field) {
        Database table(configurationFileName);
        OpenTable open(table);
        return table.field(field).text(StripMode::trailing);
    }

    // Finished lines of the activity window, the open one included.
    const std::vector<std::string>& activityLines() {
        activityWindow.newLine();
        return lines_;
    }

    std::string directory_;
    std::vector<std::string> lines_;
};
