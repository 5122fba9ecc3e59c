/*
 * Turns the argument words into one ProgramOptions and then acts on it. readProgramOptions walks
 * the words left to right: each option picks an action, collects a --set value, a directory or a
 * user, or clears runIndexer, and the first bad word stops the walk with a problem text.
 * runProgramAction then prints help or version, or reports a bad line with status 2. Otherwise it
 * changes to the chosen directory and, unless the server is to serve, runs check, show or set
 * there.
 */
#include "server/program_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/errors.h"
#include "base/version.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "server/setting_values.h"
#include "server/setup_check.h"

namespace {

// Exit status of a malformed command line, kept apart from the 1 of an action that fails.
constexpr int badUsageStatus = 2;

// A second action on the same line is a mistake, not a choice.
void chooseAction(ProgramOptions& line, ProgramAction action, const std::string& word) {
    // serve is the starting value, so the first action always takes, and repeating the same
    // action, as --set twice, is allowed; --check --show makes the line bad at --show.
    if (line.action != ProgramAction::serve && line.action != action) {
        line.action = ProgramAction::bad;
        line.problem = word + " cannot be combined with another option";
        return;
    }
    line.action = action;
}

void readOption(ProgramOptions& line, const std::string& word, int& index, int argc, char** argv) {
    if (word == "--help" || word == "-h" || word == "/?") return chooseAction(line, ProgramAction::help, word);
    if (word == "--version") return chooseAction(line, ProgramAction::version, word);
    if (word == "--check") return chooseAction(line, ProgramAction::check, word);
    if (word == "--show") return chooseAction(line, ProgramAction::show, word);
    if (word == "--set") {
        // When another action was already chosen the line is bad here, yet the value below is
        // still read; the caller's loop then stops on the bad action.
        chooseAction(line, ProgramAction::set, word);
        if (index + 1 >= argc) {
            line.action = ProgramAction::bad;
            line.problem = "--set needs NAME=VALUE";
            return;
        }
        // The next word is the value whatever it looks like, so --set --show stores --show as a
        // setting; index moves past it so the loop does not read it again.
        line.settings.emplace_back(argv[++index]);
        return;
    }
    if (word == "-C" || word == "--directory" || word == "--user") {
        // An empty next word counts as missing, so -C "" is refused rather than meaning the
        // current directory.
        if (index + 1 >= argc || argv[index + 1][0] == '\0') {
            line.action = ProgramAction::bad;
            line.problem = word + " needs " + (word == "--user" ? "a user name" : "a directory");
            return;
        }
        (word == "--user" ? line.user : line.directory) = argv[++index];
        return;
    }
    // The joined form takes the rest of the word as it is; an empty rest leaves directory empty,
    // which means the current one.
    if (word.starts_with("--directory=")) {
        line.directory = word.substr(std::string_view("--directory=").size());
        return;
    }
    // Compared in upper case, so /n works too, and any word that begins with /N matches.
    if (platform::upperCased(word).starts_with("/N")) {  // the value of -C /N is a directory: read above
        line.runIndexer = false;
        return;
    }
    // Anything else, plain words included, makes the line bad.
    line.action = ProgramAction::bad;
    line.problem = "unknown option " + word;
}

int printVersion() {
    std::printf("brevix2 %s\n", brevix::version);
    return 0;
}

int printHelp() {
    std::fputs(programOptionsHelp().c_str(), stdout);
    return 0;
}

int reportBadLine(const ProgramOptions& line) {
    std::fprintf(stderr, "brevix2: %s\nTry brevix2 --help.\n", line.problem.c_str());
    return badUsageStatus;
}

}  // namespace

ProgramOptions readProgramOptions(int argc, char** argv) {
    ProgramOptions line;
    // Stops at the first bad word, so its problem text is the one reported.
    for (int index = 1; index < argc && line.action != ProgramAction::bad; ++index)
        readOption(line, argv[index], index, argc, argv);
    // Checked after all words, so --user may come before or after --check; a line already bad
    // keeps its own problem.
    if (!line.user.empty() && line.action != ProgramAction::check && line.action != ProgramAction::bad) {
        line.action = ProgramAction::bad;
        line.problem = "--user goes with --check only";
    }
    return line;
}

std::string programOptionsHelp() {
    return "usage: brevix2 [-C DIR] [/N]   serve the current directory (or DIR)\n"
           "       brevix2 --check [--user NAME]\n"
           "                               check the set-up here without serving (as that user would)\n"
           "       brevix2 --show          print the configuration (CTL\\_GSET.DBF)\n"
           "       brevix2 --set NAME=VALUE [--set NAME=VALUE ...]\n"
           "                               change the configuration: LOG=Y|N, BEEP=Y|N,\n"
           "                               XDISK_CMD=command (40 characters), XFER_RATE=number\n"
           "       brevix2 --help | --version\n"
           "\n"
           "The server directory is the current directory, or DIR of -C DIR (--directory DIR)\n"
           "for every action. /N skips the companion indexer\n"
           "(KVT_DOS.EXE /C) at start-up. Exit status of --check: 0 when all is well.\n";
}

std::optional<int> runProgramAction(const ProgramOptions& line, std::string_view programName) {
    switch (line.action) {
        // These return before any chdir, so they work from any directory.
        case ProgramAction::help: return printHelp();
        case ProgramAction::version: return printVersion();
        case ProgramAction::bad: return reportBadLine(line);
        default: break;
    }
    // A relative DIR is taken from the directory the program was started in.
    if (!line.directory.empty() && ::chdir(line.directory.c_str()) != 0) {
        std::fprintf(stderr, "brevix2: cannot use %s as the server directory: %s\n", line.directory.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Serving returns nothing here; main enters the server directory itself.
    if (line.action == ProgramAction::serve) return std::nullopt;
    const auto problems = platform::enterServerDirectory(programName);
    // A MessageError from the action becomes a line on standard error and status 1.
    try {
        if (line.action == ProgramAction::check) return checkSetup(problems, line.user, std::cout);
        if (line.action == ProgramAction::show) return showSettings(std::cout);
        return applySettings(line.settings, std::cout, std::cerr);
    } catch (const MessageError& error) {
        std::fprintf(stderr, "brevix2: %s\n", error.message().c_str());
        return 1;
    }
}
