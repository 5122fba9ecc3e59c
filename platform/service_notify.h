// Telling a service manager how the server stands (systemd's Type=notify):
// a datagram of "NAME=value" lines to the socket named by $NOTIFY_SOCKET
// (a path, or '@' for an abstract name). Without that variable nothing is
// sent. Failures are ignored: the manager then sees no readiness, which is
// its own time-out to report.
#pragma once

#include <string_view>

namespace platform {

// Sends the state ("READY=1", "STOPPING=1", "STATUS=..."); true when sent.
bool notifyServiceManager(std::string_view state);

}  // namespace platform
