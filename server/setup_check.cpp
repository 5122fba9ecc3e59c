/*
 * Checks a server directory without starting the server and prints one line per finding, as ok,
 * warning or ERROR. SetupReport counts the warnings and errors and turns them into an exit status
 * of 0 or 1. checkSetup first reads the server lock as the invoking user, then may switch to the
 * service's user so that every later permission test meets that user's rights. It then works
 * through the drive map, file access, the configuration table, server.cfg, the drive table, the
 * disc-change and indexer programs and the nodes' answer directories. The disc-change template
 * from the configuration and the drive letters from the drive table feed the checks that follow
 * them.
 */
#include "server/setup_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "base/errors.h"
#include "config/control_files.h"
#include "config/settings.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/library_tables.h"
#include "language/request_line.h"
#include "platform/directory_lock.h"
#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/file_descriptor.h"
#include "platform/letter_case.h"
#include "platform/process.h"
#include "programs/program.h"
#include "server/configuration.h"
#include "server/server_app.h"
#include "server/startup_checks.h"
#include "zavbase/database.h"

namespace {

constexpr long largestDiscNumber = 999;

// Prints findings as they are made and counts the bad ones.
class SetupReport {
public:
    explicit SetupReport(std::ostream& out) : out_(out) {}
    void good(const std::string& text) { out_ << "ok       " << text << "\n"; }
    void warn(const std::string& text) {
        out_ << "warning  " << text << "\n";
        ++warnings_;
    }
    void fail(const std::string& text) {
        out_ << "ERROR    " << text << "\n";
        ++errors_;
    }
    void note(const std::string& text) { out_ << text << "\n"; }
    // Only errors decide the exit status; warnings are printed and counted but still give 0.
    int finish() {
        out_ << errors_ << (errors_ == 1 ? " error, " : " errors, ") << warnings_
             << (warnings_ == 1 ? " warning" : " warnings") << "\n";
        return errors_ == 0 ? 0 : 1;
    }

private:
    std::ostream& out_;
    int errors_ = 0;
    int warnings_ = 0;
};

// A missing or unreadable drives.cfg gives an empty map, so the later checks see no mapped drives;
// present tells a missing file from an unreadable one.
platform::DriveMap readDriveMap(bool& present) {
    const std::optional<platform::DriveMap> map = platform::readDriveMapFile(platform::serverDirectory());
    present = platform::fileExists("drives.cfg");  // one that cannot be read is reported as such
    return map.value_or(platform::DriveMap{});
}

// Index 0 is A: and index 2 is C:.
std::string driveName(std::size_t index) { return std::string(1, static_cast<char>('A' + index)) + ":"; }

void checkDriveMap(SetupReport& report, const platform::DriveMap& map, bool present,
                   const std::vector<platform::DriveMapProblem>& problems) {
    // A missing drives.cfg is an error, but checking goes on so that one run reports everything
    // else too.
    if (!present)
        report.fail("there is no drives.cfg in " + platform::serverDirectory() +
                    ": this is not a server directory (write drives.cfg there, see brevix2(8), or name the server "
                    "directory with -C DIR)");
    for (const auto& problem : problems) report.fail(problem.message);
    for (std::size_t index = 0; index < map.roots.size(); ++index) {
        const std::string& root = map.roots[index];
        // Unmapped letters have an empty root and are skipped.
        if (root.empty()) continue;
        struct stat info {};
        // stat follows symbolic links, so a root that links to a directory passes.
        if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            report.fail(driveName(index) + " is mapped to " + root + ", which is not a directory");
        else if (::access(root.c_str(), R_OK | X_OK) != 0)
            report.fail(driveName(index) + " is mapped to " + root + ", which this user cannot read");
    }
    // Index 2 is C:; leaving it unmapped is only a warning.
    if (map.roots[2].empty())
        report.warn("C: is not mapped: names on C: (C:\\BBS\\NODE1\\ ...) lead nowhere");
}

// What the server must be able to write and read, or it refuses to start.
void checkAccess(SetupReport& report) {
    // Directories are probed by their permission bits, and each failure becomes its own error
    // line.
    for (const Status& failure : checkServerDirectories(DirectoryProbe::byPermissions)) report.fail(failure.toString());
    for (const Status& failure : checkServerFiles()) report.fail(failure.toString());
    // The drive table and the disc catalogue are checked only when present; a missing drive table
    // is warned about by checkDriveTable.
    for (const char* table : {driveTableFileName, discCatalogueFileName})
        if (const Status status = platform::checkOpenableIfPresent(table, false); !status.ok())
            report.fail(status.toString());
}

void printDriveMap(SetupReport& report, const platform::DriveMap& map) {
    report.note("Drive map in effect (server directory " + platform::serverDirectory() + "):");
    for (std::size_t index = 0; index < map.roots.size(); ++index)
        if (!map.roots[index].empty()) report.note("  " + driveName(index) + " " + map.roots[index]);
    // A zero from currentDrive is taken to mean that no mapped drive holds the server directory.
    const char current = platform::currentDrive();
    report.note(current != 0 ? std::string("  current drive ") + current + ":"
                             : std::string("  no mapped drive holds the server directory: \\ names start at the host root"));
}

// A template without %DRIVE% or %DISKNUM% runs the same command for every
// disc: the changer cannot know which disc to load.
void checkPlaceholders(SetupReport& report, const std::string& xdiskTemplate) {
    // Each placeholder is paired with the word used in its warning, so a template lacking both
    // gives two warnings.
    const std::pair<const char*, const char*> placeholders[] = {{"%DRIVE%", "drive"}, {"%DISKNUM%", "disc"}};
    for (const auto& [placeholder, what] : placeholders)
        if (xdiskTemplate.find(placeholder) == std::string::npos)  // filled in as written, in upper case
            report.warn(std::string("XDISK_CMD \"") + xdiskTemplate + "\" has no " + placeholder +
                        ": the changer is not told which " + what +
                        " to load (brevix2 --set 'XDISK_CMD=xdisc %DRIVE% %DISKNUM%')");
}

// The disc-change template in effect; the default when the table is missing.
std::string checkConfiguration(SetupReport& report) {
    // A missing table is only a warning, and the default template is used for the changer check.
    if (!fileAccessible(configurationFileName, 0).ok()) {
        report.warn(std::string(configurationFileName) + " does not exist yet: the first start creates it with the defaults");
        return defaultXDiskTemplate;
    }
    try {
        Database table(configurationFileName);
        // OpenTable keeps the table open for the reads, and open.close() closes it before the
        // report lines are written.
        OpenTable open(table);
        // The four fields are looked up only to reach them; a lookup that throws MessageError is
        // reported below as an unreadable table.
        for (const char* field : {"LOG", "BEEP", "XDISK_CMD", "XFER_RATE"}) table.field(field);
        const std::string xdiskTemplate =
            table.recordCount() > 0 ? table.field("XDISK_CMD").text(StripMode::both) : defaultXDiskTemplate;
        open.close();
        report.good("configuration CTL\\_GSET.DBF: XDISK_CMD is \"" + xdiskTemplate + "\"");
        checkPlaceholders(report, xdiskTemplate);
        return xdiskTemplate;
    } catch (const MessageError& error) {
        report.fail("configuration CTL\\_GSET.DBF cannot be read: " + error.message());
        return defaultXDiskTemplate;
    }
}

void checkServerSettings(SetupReport& report) {
    // A missing server.cfg is fine: the defaults apply.
    if (!fileAccessible(settingsFileName, 0).ok()) {
        report.good("no server.cfg: the server's own settings are the defaults");
        return;
    }
    const ServerSettings settings = loadServerSettings();
    for (const std::string& problem : settings.problems) report.fail(problem);
    // With problems the summary line is left out, so no ok line follows the errors.
    if (!settings.problems.empty()) return report.note("the server does not start until server.cfg is mended");
    report.good("server.cfg: every line is understood (NODE_SHELL " + yesNoText(settings.nodeShell) + ", NODE_SPAWN " +
                yesNoText(settings.nodeSpawn) + ", NODE_HOST_PATHS " + yesNoText(settings.nodeHostPaths) + ")");
}

// Names a row by record number, letter, disc and index file, so every finding points at one row.
std::string rowName(const DriveTableRow& row) {
    return "drive table row " + std::to_string(row.recordNumber) + " (" + row.letter + " " +
           std::to_string(row.disc) + " " + row.ndxFile + ")";
}

void checkDriveRow(SetupReport& report, const DriveTableRow& row, const platform::DriveMap& map) {
    const std::string name = rowName(row);
    // A letter that is not a single upper-case A-Z ends this row's checks, because indexing the
    // map by it would be meaningless.
    if (row.letter.size() != 1 || row.letter[0] < 'A' || row.letter[0] > 'Z') {
        report.fail(name + ": the drive letter must be one of A-Z in upper case; the server never matches it");
        return;
    }
    // Disc numbers run from 0 to largestDiscNumber.
    if (row.disc < 0 || row.disc > largestDiscNumber) report.fail(name + ": the disc number must be 0-999");
    // row.letter[0] - 'A' indexes the map, so D gives 3.
    if (map.roots[row.letter[0] - 'A'].empty()) report.fail(name + ": drive " + row.letter + ": is not mapped in drives.cfg");
    // Only one of the four index outcomes is reported; a good index reports its file count.
    const IndexStatus index = examineDiscIndex(row.ndxFile);
    if (index.state == IndexState::missing)
        report.fail(name + ": its index table " + discIndexTableName(row.ndxFile) + " is missing (bvx-index reindex " +
                    row.letter + " " + std::to_string(row.disc) + ")");
    else if (index.state == IndexState::damaged)
        report.fail(name + ": its index table is damaged: " + index.problem);
    else if (index.state == IndexState::unindexed)
        report.fail(name + ": " + indexProblem(index, row.ndxFile, row.letter[0], row.disc));
    else
        report.good(name + ": " + std::to_string(index.files) + " files");
}

// Whether any row is a changer disc; the letters of the rows go into discDrives.
bool checkDriveTable(SetupReport& report, const platform::DriveMap& map, std::set<char>& discDrives) {
    if (!fileAccessible(driveTableFileName, 0).ok()) {
        report.warn("the drive table CTL\\_MDC.DBF does not exist yet: the disc library is empty");
        return false;
    }
    bool changerDiscs = false;
    try {
        Database driveTable(driveTableFileName);
        // Maps each letter and disc pair to the first record number that holds it, so a repeat can
        // name the row it repeats.
        std::map<std::pair<std::string, long>, long> firstRow;
        for (const DriveTableRow& row : readDriveRows(driveTable)) {
            checkDriveRow(report, row, map);
            // The letter is recorded when it is a single character, even one that checkDriveRow
            // rejected, such as a lower-case d.
            if (row.letter.size() == 1) discDrives.insert(row.letter[0]);
            // Disc 0 is not a changer disc; any other number is.
            changerDiscs = changerDiscs || row.disc != 0;
            const auto [first, isNew] = firstRow.emplace(std::pair{row.letter, row.disc}, row.recordNumber);
            if (!isNew)
                report.warn(rowName(row) + " repeats row " + std::to_string(first->second) + ": the server uses the first");
        }
        // An empty map after the loop means no rows were read.
        if (firstRow.empty()) report.warn("the drive table CTL\\_MDC.DBF has no rows: the disc library is empty");
    } catch (const MessageError& error) {
        // Rows checked before a read failure keep their findings, and changerDiscs keeps what they
        // showed.
        report.fail("the drive table CTL\\_MDC.DBF cannot be read: " + error.message());
    }
    return changerDiscs;
}

void checkChanger(SetupReport& report, const std::string& xdiskTemplate, bool changerDiscs) {
    // The template is filled with a sample drive D and disc 1 only to learn the program's name.
    const std::string program = platform::splitCommandLine(discChangeLine(xdiskTemplate, 'D', 1)).program;
    const Result<std::string> lookup = platform::findProgram(program);
    if (lookup.ok()) {
        report.good("disc-change program " + program + " is " + *lookup);
        return;
    }
    // EACCES means the program was found but may not be run; any other failure is reported as not
    // found.
    const std::string text = "disc-change program " + program +
                             (lookup.status().systemError() == EACCES ? " may not be run" : " is not found") +
                             " (in the server directory or along PATH; brevix2 --set XDISK_CMD=...)";
    // Without changer discs the same finding is only a warning.
    if (changerDiscs)
        report.fail(text);
    else
        report.warn(text + "; no changer disc needs it yet");
}

// The program the server runs at start-up unless started with /N.
void checkIndexer(SetupReport& report) {
    // A missing indexer is only a warning, since the server can start with /N.
    const Result<std::string> lookup = platform::findProgram(companionIndexerProgram);
    if (lookup.ok())
        report.good(std::string(companionIndexerProgram) + " (the start-up indexer) is " + *lookup);
    else
        report.warn(std::string(companionIndexerProgram) + " is not found: start the server with /N, or link bvx-index "
                    "into the server directory under that name");
}

// The COMPATH directories named in a request file (the lines after an EVENT
// line too: they answer when the event runs).
void addAnswerDirectoriesOf(const std::string& bytes, std::map<std::string, std::string>& directories) {
    RequestText text(bytes);
    while (const std::optional<std::string> line = text.nextLine()) {
        const RequestLine parsed = parseRequestLine(*line);
        // Lines other than COMPATH, and COMPATH lines with an empty value, are skipped.
        if (parsed.key != "COMPATH" || parsed.value.empty()) continue;
        const std::string directory = parsed.value.back() == '\\' ? parsed.value : parsed.value + "\\";
        // Keys are upper-cased, so names differing only in case collapse; emplace keeps the
        // spelling seen first.
        directories.emplace(platform::upperCased(directory), directory);
    }
}

// The node answer directories the server can know of without serving: those
// of the requests waiting in the server directory and in its spool, and of
// the answers waiting in its outbox (a spool file's first line).
std::vector<std::string> knownAnswerDirectories() {
    std::map<std::string, std::string> directories;   // upper case -> as written first
    // Requests waiting in the server directory and those in the spool are read alike.
    for (const std::string& pattern : {std::string("*.BVX"), std::string(spoolDirectory) + "\\*.BVX"})
        for (const platform::FoundFile& file : platform::findMatchingFiles(pattern))
            addAnswerDirectoriesOf(platform::readFileBytes(file.hostPath).value_or(""), directories);
    for (const platform::FoundFile& file : platform::findMatchingFiles(std::string(outboxDirectory) + "\\*.ANS")) {
        const std::string bytes = platform::readFileBytes(file.hostPath).value_or("");
        // Only the first line is taken; a file with no newline is taken whole.
        const std::string directory = bytes.substr(0, bytes.find('\n'));
        if (!directory.empty()) directories.emplace(platform::upperCased(directory), directory);
    }
    std::vector<std::string> names;
    // Names come out in the order of their upper-case keys.
    for (const auto& [key, directory] : directories) names.push_back(directory);
    return names;
}

// The folders of the drives that hold no disc of the drive table and are
// not the server's own drive: where the nodes' answer directories live
// (F:\NODE1\ ...).
std::vector<std::string> nodeFoldersOfTheDriveMap(const platform::DriveMap& map, const std::set<char>& discDrives) {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < map.roots.size(); ++index) {
        const char letter = static_cast<char>('A' + index);
        // Skips unmapped letters, drives that hold a disc of the drive table, and the server's own
        // drive.
        if (map.roots[index].empty() || discDrives.count(letter) != 0 || letter == platform::currentDrive()) continue;
        std::error_code error;
        // With an error_code, a root that cannot be opened yields no entries and does not throw.
        for (const auto& entry : std::filesystem::directory_iterator(map.roots[index], error)) {
            std::error_code notDirectory;
            // Symbolic links to directories are left out, and an entry whose type cannot be read
            // counts as no directory.
            if (entry.is_directory(notDirectory) && !entry.is_symlink(notDirectory))
                names.push_back(std::string(1, letter) + ":\\" + entry.path().filename().string() + "\\");
        }
    }
    // Sorted so that the report lists the folders in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ownerAndMode(const struct stat& info) {
    const struct passwd* owner = ::getpwuid(info.st_uid);
    char mode[8];
    // Prints the permission bits, setuid, setgid and sticky included, as four octal digits, for
    // example 2775.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    // Falls back to the numeric uid when the user has no passwd entry.
    return "owner " + (owner ? std::string(owner->pw_name) : std::to_string(info.st_uid)) + ", mode " + mode;
}

// A node's answers are written by the server's user into the node's
// directory, which must exist and be writable for it.
void checkAnswerDirectories(SetupReport& report, const platform::DriveMap& map, const std::set<char>& discDrives) {
    std::vector<std::string> directories = knownAnswerDirectories();
    for (std::string& folder : nodeFoldersOfTheDriveMap(map, discDrives)) directories.push_back(std::move(folder));
    // A set of host paths, so a directory reached under two names is checked once.
    std::set<std::string> checked;  // host paths: a directory named twice is checked once
    for (const std::string& directory : directories) {
        // Compared by host path, so two DOS names that map to one host directory count as the
        // same.
        const std::string host = platform::hostPath(directory);
        if (!checked.insert(host).second) continue;
        struct stat info {};
        // A missing answer directory is only a warning: the server can still run, but that node
        // gets no answers.
        if (::stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            report.warn("node answer directory " + directory + " (" + host +
                        ") does not exist: that node gets no answer until the sysop makes it");
        else if (::access(host.c_str(), W_OK | X_OK) != 0)
            report.warn("node answer directory " + directory + " (" + host + ", " + ownerAndMode(info) +
                        ") is not writable for this user: that node gets no answer; make it the server's user's, "
                        "writable for the nodes' group (mode 2775)");
        else
            report.good("node answer directory " + directory + " can be written");
    }
}

// A running server is no fault: the rest is checked beside it (nginx -t).
void reportLock(SetupReport& report, const Result<std::optional<platform::LockHolder>>& holder) {
    // A lock state that cannot be read is the only lock finding that counts as an error.
    if (!holder)
        report.fail("cannot tell whether a server holds this directory: " + holder.status().toString());
    else if (*holder)
        report.good("a server is running in this directory: CTL\\SERVER.LCK is locked by " + (*holder)->describe() +
                    "; everything else is checked beside it");
    else
        report.good("no server holds this directory");
}

// Becomes the user the service runs as, so that every permission below is
// the one the server will meet; false, said in the report, when it cannot.
bool becomeUser(SetupReport& report, const std::string& name) {
    // An unknown user name fails the check before any change of identity.
    const struct passwd* user = ::getpwnam(name.c_str());
    if (user == nullptr) {
        report.fail("--user " + name + ": there is no such user");
        return false;
    }
    // Already that user: nothing changes and no note is printed.
    if (user->pw_uid == ::geteuid()) return true;
    // Only root may switch users; anyone else is told to run the check as that user.
    if (::geteuid() != 0) {
        report.fail("--user " + name + ": only root can check as another user (or run brevix2 --check as " + name + ")");
        return false;
    }
    // initgroups and setgid need root, so setuid comes last; after it the process cannot switch
    // back.
    if (::initgroups(user->pw_name, user->pw_gid) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) {
        report.fail("--user " + name + ": cannot become that user: " + std::strerror(errno));
        return false;
    }
    report.note("Checking as user " + name + " (uid " + std::to_string(user->pw_uid) + ", gid " +
                std::to_string(user->pw_gid) + ")");
    return true;
}

}  // namespace

// Shared with applySettings, so --check and --set agree on whether a server holds the directory.
Result<std::optional<platform::LockHolder>> serverLockHolder() { return platform::lockHolder(serverLockFileName); }

int checkSetup(const std::vector<platform::DriveMapProblem>& mapProblems, const std::string& user, std::ostream& out) {
    SetupReport report(out);
    // The lock is read before becoming the service's user, so this look uses the sysop's rights.
    const Result<std::optional<platform::LockHolder>> holder = serverLockHolder();  // as the sysop: it only looks
    // A failed switch ends the check at once, since results under the wrong user would mislead.
    if (!user.empty() && !becomeUser(report, user)) return report.finish();
    bool mapPresent = false;
    const platform::DriveMap map = readDriveMap(mapPresent);
    checkDriveMap(report, map, mapPresent, mapProblems);
    checkAccess(report);
    const std::string xdiskTemplate = checkConfiguration(report);
    checkServerSettings(report);
    std::set<char> discDrives;
    // discDrives is filled here and then keeps the drive-table drives out of the node folder
    // search.
    const bool changerDiscs = checkDriveTable(report, map, discDrives);
    checkChanger(report, xdiskTemplate, changerDiscs);
    checkIndexer(report);
    checkAnswerDirectories(report, map, discDrives);
    // The lock finding was made at the start but is reported near the end, before the drive map
    // summary.
    reportLock(report, holder);
    printDriveMap(report, map);
    return report.finish();
}
