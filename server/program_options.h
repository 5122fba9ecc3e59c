// The server's program options (its command line as the sysop writes it):
// the DOS-style switch /N for serving, and the options that print, check or
// change a set-up without serving. Read once; ServerApp::parseCommandLine
// takes /N from what was read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ProgramAction { serve, help, version, check, set, show, bad };

struct ProgramOptions {
    ProgramAction action = ProgramAction::serve;
    std::vector<std::string> settings;  // the NAME=VALUE words of --set
    std::string directory;              // -C DIR / --directory DIR: the server directory; empty: the current one
    std::string user;                   // --check --user NAME: check as that user would find it
    std::string problem;                // what is wrong with a bad line
    bool runIndexer = true;             // false with /N: serve without the companion indexer
};

// Reads the arguments (argument zero is the program name).
ProgramOptions readProgramOptions(int argc, char** argv);

// Changes to the directory of -C/--directory (for every action but --help
// and --version) and carries out an action other than serving, giving its
// exit status; nothing when the server is to serve (in that directory).
// --help and --version touch no file.
std::optional<int> runProgramAction(const ProgramOptions& line, std::string_view programName);

// The text --help prints.
std::string programOptionsHelp();
