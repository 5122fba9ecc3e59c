// The interpreter's internal commands that work on files, and ECHO. Each
// writes its DOS texts to the output and gives its exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_output.h"

namespace platform {

constexpr int commandSucceeded = 0;
constexpr int commandFailed = 1;   // the DOS errorlevel of a failing internal command
inline constexpr const char* fileNotFound = "File not found";
inline constexpr const char* parameterMissing = "Required parameter missing";
inline constexpr const char* badCommand = "Bad command or file name";
inline constexpr const char* syntaxError = "Syntax error";
inline constexpr const char* invalidDrive = "Invalid drive specification";
inline constexpr const char* invalidDirectory = "Invalid directory";

// Writes a DOS message and gives commandFailed.
int failWith(const CommandOutput& output, std::string_view message);
// Writes the message for a name that leads nowhere ("Invalid drive
// specification" when its drive is not mapped, else `message`); commandFailed.
int failForName(const CommandOutput& output, std::string_view name, std::string_view message);

// COPY: the words after the command, switches included.
int copyFiles(const std::vector<std::string>& words, const CommandOutput& output);
// DEL of a directory or of every name ("*.*") asks first, as DOS does, and
// reads its answer from the input: without a "Y" there, nothing is deleted.
int deleteFiles(const std::vector<std::string>& arguments, const CommandOutput& output, int inputFd = -1);
int renameFiles(const std::vector<std::string>& arguments, const CommandOutput& output);
int makeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output);
int removeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output);
int typeFiles(const std::vector<std::string>& arguments, const CommandOutput& output);
int listDirectory(const std::vector<std::string>& arguments, const CommandOutput& output);

// True when the text is an ECHO command ("ECHO", "ECHO text", "ECHO.").
bool isEcho(std::string_view text);
// ECHO text, "ECHO." (an empty line), ECHO ON/OFF (nothing to do), ECHO alone.
int echoText(std::string_view text, const CommandOutput& output);

// Helpers the commands share.
bool isHostDirectory(const std::string& hostName);
// A name that is a directory stands for every file in it ("DIR\\*.*").
std::string searchPatternFor(const std::string& name);
std::string lastComponent(const std::string& hostName);

}  // namespace platform
