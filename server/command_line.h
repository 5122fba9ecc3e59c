// The server's command line: the DOS-style switch /N for serving, and the
// sysop's options that print, check or change a set-up without serving.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CommandLineAction { serve, help, version, check, set, show, bad };

struct CommandLine {
    CommandLineAction action = CommandLineAction::serve;
    std::vector<std::string> settings;  // the NAME=VALUE words of --set
    std::string problem;                // what is wrong with a bad line
};

// Reads the arguments (argument zero is the program name).
CommandLine parseCommandLine(int argc, char** argv);

// Carries out an action other than serving and gives its exit status;
// nothing when the server is to serve. --help and --version touch no file.
std::optional<int> runCommandLineAction(const CommandLine& line, std::string_view programName);

// The text --help prints.
std::string commandLineHelp();
