// The server's own settings file, server.cfg in the server directory: lines
// "NAME = value", '#' starts a comment. A missing file gives the defaults. A
// file that cannot be read, or any line that cannot be used, keeps the server
// from starting: nothing falls back to a default the sysop did not choose.
//
//   XDISK_TIMEOUT = 300      seconds a disc change may take (0 = no limit)
//   ANSWER_HOLD_HOURS = 24   how long an undeliverable answer is kept
//   NODE_SHELL = YES         nodes may run SHELL lines
//   NODE_SPAWN = YES         nodes may run SPAWN lines
//   NODE_HOST_PATHS = YES    request lines may name host paths (/srv/...)
//   REQUEST_SETTLE = 1       seconds a request file written in place must stay quiet
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ServerSettings {
    int xdiskTimeoutSeconds = 300;  // 0: a disc change may take as long as it likes
    int answerHoldHours = 24;       // an answer a node cannot take is dropped after this
    bool nodeShell = true;          // SHELL lines from request files are run
    bool nodeSpawn = true;          // SPAWN lines from request files are run
    bool nodeHostPaths = true;      // request lines may name host paths
    double requestSettleSeconds = 1;  // a request file written in place is read once quiet this long

    // What could not be used, each naming the file and line number; the server does not start with any.
    std::vector<std::string> problems;
};

// A switch's value in any case: Y, YES, T, TRUE, ON, 1 or N, NO, F, FALSE,
// OFF, 0; nothing for any other text.
std::optional<bool> readYesNo(std::string_view text);

// "YES" or "NO", as server.cfg writes a switch.
std::string yesNoText(bool value);

// Every setting by name with its value as server.cfg writes it, in the order above.
std::vector<std::pair<std::string, std::string>> settingTexts(const ServerSettings& settings);

// Reads the settings from the text of a settings file.
ServerSettings parseServerSettings(std::string_view text);

// Reads server.cfg in the current (server) directory; defaults when it is
// missing, a problem when it is there but cannot be read.
ServerSettings loadServerSettings();
