/*
 * Raises and lowers noserver.flg by creating or removing an empty file; only a failed create is
 * reported, with the system's reason.
 */
#include "server/noserver_flag.h"

#include <cerrno>

#include "base/status.h"
#include "config/control_files.h"
#include "platform/dosfile.h"
#include "zavio/logwindow.h"

void raiseNoServerFlag() {
    if (platform::createEmptyFile(noServerFlagFileName)) return;
    const Status failed = Status::fromErrno(errno);
    activityWindow.newLine() << "ERROR: cannot raise " << noServerFlagFileName << ": " << failed.reason();
}

void lowerNoServerFlag() { platform::removeFile(noServerFlagFileName); }
