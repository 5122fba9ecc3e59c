// Shared set-up of the event tests: a scratch server directory, a fake
// clock, file helpers and a capture of the activity window's lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dospath.h"
#include "zavio/logwindow.h"

namespace eventtest {

// 12 December 2026, 00:00:00 local time.
inline platform::ClockValue testDay() { return platform::makeClockValue({2026, 12, 12, 0, 0, 0}); }
inline platform::ClockValue at(int hour, int minute, int second = 0) {
    return testDay() + static_cast<platform::ClockValue>(hour * 3600 + minute * 60 + second);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the lines written to the activity window while it lives.
class ActivityCapture {
public:
    ActivityCapture() {
        activityWindow.newLine();
        activityWindow.setLineSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ActivityCapture(const ActivityCapture&) = delete;
    ActivityCapture& operator=(const ActivityCapture&) = delete;
    ~ActivityCapture() { activityWindow.setLineSink({}); }

    // Ends the open line and returns every line written, empty ones dropped.
    std::vector<std::string> lines() {
        activityWindow.newLine();
        std::vector<std::string> written;
        for (const std::string& line : lines_)
            if (!line.empty()) written.push_back(line);
        lines_.clear();
        return written;
    }

private:
    std::vector<std::string> lines_;
};

// A fresh server directory and a fake clock for each test.
class ServerDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "bvx-events-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        platform::initDosFileSystem(directory_.string());
        setNow(at(12, 0));
    }
    void TearDown() override {
        platform::setClockForTests({});
        std::filesystem::remove_all(directory_);
    }

    void setNow(platform::ClockValue now) {
        now_ = now;
        platform::setClockForTests([this] { return now_; });
    }
    std::filesystem::path file(const std::string& name) const { return directory_ / name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    std::filesystem::path directory_;
    platform::ClockValue now_ = 0;
};

}  // namespace eventtest
