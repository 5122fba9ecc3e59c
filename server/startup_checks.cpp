/*
 * Checks, before serving, that the server directory and its control directories can be written and
 * that drives.cfg and the configuration file can be opened when present, gathering each failure as
 * a Status. With byWriting each control directory is created and probed by writing; with
 * byPermissions only access() is asked. If the server directory fails, nothing else is checked,
 * and the first failing control directory stops the rest.
 */
#include "server/startup_checks.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "config/control_files.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "server/configuration.h"

namespace {

// Checked in this order, and the loop stops at the first that fails.
constexpr const char* controlDirectories[] = {controlDirectory, spoolDirectory, outboxDirectory};

Status checkByPermissions(const std::string& dosName) {
    // Both write and search access are needed; a directory that does not exist yet is no failure
    // here.
    if (::access(platform::hostPath(dosName).c_str(), W_OK | X_OK) == 0 || errno == ENOENT) return Status();
    return Status::fromErrno(errno, dosName).withContext("cannot be written");
}

}  // namespace

std::vector<Status> checkServerDirectories(DirectoryProbe probe) {
    std::vector<Status> failures;
    const auto check = [&](const std::string& dosName) {
        const Status status =
            probe == DirectoryProbe::byWriting ? platform::checkDirectoryWritable(dosName) : checkByPermissions(dosName);
        if (!status.ok()) failures.push_back(status);
        return status.ok();
    };
    // Without a usable server directory the control directories are not checked at all.
    if (!check(platform::serverDirectory())) return failures;
    for (const char* directory : controlDirectories) {
        if (probe == DirectoryProbe::byWriting) platform::createDirectory(directory);  // an existing one stays
        if (!check(directory)) break;
    }
    return failures;
}

std::vector<Status> checkServerFiles() {
    std::vector<Status> failures;
    // server.cfg is the settings reader's: one it cannot read keeps the server from starting too.
    for (const Status& status : {platform::checkOpenableIfPresent("drives.cfg", false),
                                 platform::checkOpenableIfPresent(configurationFileName, true)})
        if (!status.ok()) failures.push_back(status);
    return failures;
}
