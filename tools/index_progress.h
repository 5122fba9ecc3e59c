// How the indexer shows its work: on a terminal a line per disc that counts
// the files and the rate as it goes; otherwise one plain line per disc.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

class IndexProgress {
public:
    // `out` is where progress goes; `live` draws the running count (a terminal).
    IndexProgress(std::FILE* out, bool live) : out_(out), live_(live) {}

    void startDisc(const std::string& label);
    // Redraws the running count at most a few times a second.
    void filesSoFar(std::size_t files);
    // The disc is read; its table is being written.
    void writingTable(const std::string& tableName, std::size_t files);
    void finishDisc(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool live_;
    std::string label_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
};
