/*
 * Rereads the settings file and drives.cfg when a reload is requested, writes each difference to
 * the activity window as a line, and applies what changed. A file with problems is refused as a
 * whole and the old values stay. Settings and drive map are judged separately, so one can be taken
 * while the other is refused.
 */
#include "server/reload.h"

#include "platform/dospath.h"
#include "server/server_app.h"
#include "zavio/logwindow.h"

namespace {

void logLines(const std::string& heading, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) activityWindow.newLine() << heading << line;
}

// The outcome of one reread; reloadSettings combines the two outcomes to decide whether to apply,
// to say nothing changed, or to do neither.
enum class Reread { refused, unchanged, changed };

Reread reloadServerSettings(ServerApp& app) {
    ServerSettings settings = loadServerSettings();
    if (!settings.problems.empty()) {
        logLines("", settings.problems);
        activityWindow.newLine() << settingsFileName << " not taken: the server keeps the settings it had";
        return Reread::refused;
    }
    // Compared before the move below, while app.settings still holds the old values; the new
    // settings replace them even when nothing differs.
    const std::vector<std::string> changes = settingChanges(app.settings, settings);
    logLines(std::string(settingsFileName) + ": ", changes);
    app.settings = std::move(settings);
    return changes.empty() ? Reread::unchanged : Reread::changed;
}

Reread reloadDriveMap() {
    const std::optional<platform::DriveMap> map = platform::readDriveMapFile(platform::serverDirectory());
    if (!map) {
        activityWindow.newLine() << "drives.cfg cannot be read or is gone: the drive map stays as it was";
        return Reread::refused;
    }
    if (!map->problems.empty()) {
        for (const auto& problem : map->problems) activityWindow.newLine() << problem.message;
        activityWindow.newLine() << "drives.cfg not taken: the drive map stays as it was";
        return Reread::refused;
    }
    // Differences are taken from the current roots before useDriveMap replaces them.
    const std::vector<std::string> changes = driveChanges(platform::driveRoots(), map->roots);
    platform::useDriveMap(*map);
    logLines("drives.cfg: ", changes);
    return changes.empty() ? Reread::unchanged : Reread::changed;
}

}  // namespace

std::vector<std::string> settingChanges(const ServerSettings& before, const ServerSettings& after) {
    std::vector<std::string> changes;
    const auto old = settingTexts(before);
    const auto now = settingTexts(after);
    // Pairs are matched by position and only the value texts are compared; a pair (LOG, N)
    // becoming (LOG, Y) gives "LOG N -> Y".
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i].second != now[i].second) changes.push_back(old[i].first + " " + old[i].second + " -> " + now[i].second);
    return changes;
}

std::vector<std::string> driveChanges(const DriveRoots& old, const DriveRoots& now) {
    std::vector<std::string> changes;
    // Index 0 is drive A, so index 3 is D; an empty old D with /srv/cdrom now gives "D: /srv/cdrom
    // (new)".
    for (std::size_t drive = 0; drive < old.size(); ++drive) {
        if (old[drive] == now[drive]) continue;
        const std::string letter = std::string(1, static_cast<char>('A' + drive)) + ": ";
        if (old[drive].empty()) changes.push_back(letter + now[drive] + " (new)");
        else if (now[drive].empty()) changes.push_back(letter + old[drive] + " (no longer mapped)");
        else changes.push_back(letter + old[drive] + " -> " + now[drive]);
    }
    return changes;
}

void reloadSettings(ServerApp& app) {
    activityWindow.newLine() << "SIGHUP: reading " << settingsFileName << " and drives.cfg again";
    const Reread settings = reloadServerSettings(app);
    const Reread map = reloadDriveMap();
    // applySettings runs once when either part changed; when one part was refused and the other
    // unchanged, neither it nor "Nothing changed." follows.
    if (settings == Reread::changed || map == Reread::changed) app.applySettings();
    else if (settings == Reread::unchanged && map == Reread::unchanged) activityWindow.newLine() << "Nothing changed.";
}
