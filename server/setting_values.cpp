/*
 * Reads, checks and stores the four configuration fields that can be set from the command line.
 * readSettingChange splits NAME=VALUE, upper-cases the name and normalizes the value through
 * checkedValue, which records any problem in the change itself. applySettings checks every word
 * first, then refuses while the drive map is missing or a server holds the directory lock. Only
 * after that does it load the configuration into the ServerApp, store each change and save them
 * all. showSettings prints either the stored values or the defaults when the configuration table
 * does not exist.
 */
#include "server/setting_values.h"

#include <charconv>
#include <optional>
#include <ostream>

#include "config/control_files.h"
#include "config/drive_map_required.h"
#include "config/settings.h"
#include "config/stored_configuration.h"
#include "discs/library.h"
#include "platform/letter_case.h"
#include "programs/program.h"
#include "server/configuration.h"
#include "server/server_app.h"
#include "server/setup_check.h"
#include "statuspanel/status_panel.h"
#include "zavbase/database.h"

namespace {

constexpr std::size_t xdiskCommandWidth = 40;  // the width of XDISK_CMD
constexpr long largestTransferRate = 99999999;  // what XFER_RATE (N 8) holds

const char* flagText(bool value) { return value ? "Y" : "N"; }

void print(std::ostream& out, const ConfigurationValues& settings) {
    out << "LOG=" << flagText(settings.log) << "\n"
        << "BEEP=" << flagText(settings.beep) << "\n"
        << "XDISK_CMD=" << settings.xdiskCommand << "\n"
        << "XFER_RATE=" << settings.xferRate << "\n";
}

// A flag as stored: Y or N; empty for a value that is neither.
std::string flagValue(const std::string& value) {
    // readYesNo decides which spellings count; the value that is stored is always the single
    // letter Y or N.
    const std::optional<bool> yes = readYesNo(value);
    return yes ? flagText(*yes) : "";
}

std::string checkedValue(SettingChange& change) {
    const std::string& value = change.value;
    if (change.name == "LOG" || change.name == "BEEP") {
        const std::string flag = flagValue(value);
        // An unreadable flag leaves an empty value and a problem; the empty value is never stored,
        // because applySettings stops on the problem.
        if (flag.empty()) change.problem = change.name + " takes Y or N, not \"" + value + "\"";
        return flag;
    }
    if (change.name == "XDISK_CMD") {
        if (value.empty()) change.problem = "XDISK_CMD needs a command";
        // Size is counted in bytes: a command of 40 passes and one of 41 fails. This message
        // replaces the empty-command one when both checks apply.
        if (value.size() > xdiskCommandWidth)
            change.problem = "XDISK_CMD holds 40 characters; this command has " + std::to_string(value.size()) +
                             " (link the program into the server directory under a short name)";
        return value;
    }
    if (change.name == "XFER_RATE") {
        long rate = 0;
        // from_chars must consume the whole value. "12x" stops at x, an empty value gives an
        // error, " 5" fails because from_chars skips no spaces, and "0" parses but is below 1.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
        if (error != std::errc() || end != value.data() + value.size() || rate < 1 || rate > largestTransferRate)
            change.problem = "XFER_RATE takes a whole number from 1 to 99999999, not \"" + value + "\"";
        // The value is kept as written, so store can parse it again with stol.
        return value;
    }
    // Any other name is refused, so a misspelt setting never reaches store.
    change.problem = "unknown setting " + change.name + " (LOG, BEEP, XDISK_CMD, XFER_RATE)";
    return value;
}

void store(ServerApp& app, const SettingChange& change) {
    // Flags arrive as Y or N from checkedValue, so comparing with Y is enough.
    if (change.name == "LOG") app.logActivity = change.value == "Y";
    if (change.name == "BEEP") app.beepOnRequest = change.value == "Y";
    if (change.name == "XDISK_CMD") app.discLibrary.xdiskTemplate = change.value;
    // stol does not throw here, because checkedValue already proved the value a whole number from
    // 1 to 99999999.
    if (change.name == "XFER_RATE") transferTotals().xferRate = std::stol(change.value);
}

}  // namespace

SettingChange readSettingChange(const std::string& word) {
    SettingChange change;
    const std::size_t equals = word.find('=');
    // equals == 0 refuses "=Y", a change with no name.
    if (equals == std::string::npos || equals == 0) {
        change.problem = "--set takes NAME=VALUE, not \"" + word + "\"";
        return change;
    }
    // Only the name is case-folded, so log=Y is taken as LOG while the value keeps its case until
    // checkedValue normalizes it.
    change.name = platform::upperCased(word.substr(0, equals));
    change.value = word.substr(equals + 1);
    change.value = checkedValue(change);
    return change;
}

int showSettings(std::ostream& out) {
    // When the table is absent it is neither opened nor created; the defaults are printed instead.
    if (!fileAccessible(configurationFileName, 0).ok()) {
        out << "# CTL\\_GSET.DBF does not exist yet: the defaults, stored at the first start\n";
        print(out, defaultConfigurationValues());
        return 0;
    }
    print(out, storedConfigurationValues());
    return 0;
}

int applySettings(const std::vector<std::string>& settings, std::ostream& out, std::ostream& errors) {
    std::vector<SettingChange> changes;
    for (const std::string& word : settings) {
        changes.push_back(readSettingChange(word));
        // Checking stops at the first bad word and gives 2 before anything is read or written.
        if (!changes.back().problem.empty()) {
            errors << "brevix2: " << changes.back().problem << "; nothing changed\n";
            return 2;
        }
    }
    if (const std::optional<std::string> problem = missingDriveMap()) {
        errors << "brevix2: " << *problem << "; nothing changed\n";
        return 1;
    }
    // A running server keeps its own copy and saves it when it stops.
    const Result<std::optional<platform::LockHolder>> holder = serverLockHolder();
    // A lock state that cannot be read is refused like a running server, with status 1.
    if (!holder) {
        errors << "brevix2: cannot tell whether a server is running in this directory ("
               << holder.status().toString() << "); nothing changed\n";
        return 1;
    }
    if (*holder) {
        errors << "brevix2: a server is running in this directory (" << (*holder)->describe()
               << "): stop it first, or it overwrites the change when it stops; nothing changed\n";
        return 1;
    }
    ServerApp& app = serverApp();
    // The stored configuration is loaded first, so fields not named in the changes keep their
    // values when it is saved.
    loadConfiguration(app);
    for (const SettingChange& change : changes) store(app, change);
    saveConfiguration(app);
    // The output and the exit status come from showSettings, which rereads the table just saved.
    return showSettings(out);
}
