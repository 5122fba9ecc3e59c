/*
 * Draws the indexer's progress for one disc at a time: startDisc records the label and start time,
 * filesSoFar and writingTable overwrite a single terminal line with a carriage return, and
 * finishDisc clears that line and prints the result with the elapsed seconds. When live_ is false,
 * only startDisc's timing and finishDisc's line take effect, so a file or pipe gets one plain line
 * per disc.
 */
#include "tools/index_progress.h"

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(200);

}  // namespace

void IndexProgress::startDisc(const std::string& label) {
    label_ = label;
    started_ = lastDrawn_ = Clock::now();
    if (live_) {
        std::fprintf(out_, "%s: reading...", label_.c_str());
        std::fflush(out_);
    }
}

void IndexProgress::filesSoFar(std::size_t files) {
    const Clock::time_point now = Clock::now();
    // Throttles redraws. A call within 200 ms of the last drawing returns without touching
    // lastDrawn_, and startDisc sets lastDrawn_, so the first count appears 200 ms after the disc
    // starts.
    if (!live_ || now - lastDrawn_ < redrawInterval) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::fprintf(out_, "\r%s: %zu files, %.0f files/s   ", label_.c_str(), files, seconds > 0 ? files / seconds : 0.0);
    std::fflush(out_);
}

void IndexProgress::writingTable(const std::string& tableName, std::size_t files) {
    if (!live_) return;
    std::fprintf(out_, "\r%s: %zu files, writing %s...   ", label_.c_str(), files, tableName.c_str());
    std::fflush(out_);
}

void IndexProgress::finishDisc(const std::string& text) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    if (live_) std::fprintf(out_, "\r\033[K");  // the running count gives way to the result
    std::fprintf(out_, "%s: %s (%.1f s)\n", label_.c_str(), text.c_str(), seconds);
    std::fflush(out_);
}
