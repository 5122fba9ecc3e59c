// bvx-submit's command line, read and checked before anything is written.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

constexpr double submitDefaultTimeoutSeconds = 300;

struct SubmitRequest {
    enum class Action { submit, help, version };
    Action action = Action::submit;
    std::string serverDirectory;
    std::string requestName;                // NAME.BVX as given
    std::optional<std::string> nodeDirectory;  // --wait
    double timeoutSeconds = submitDefaultTimeoutSeconds;
    std::vector<std::string> lines;         // empty: read from standard input
};

// A command line bvx-submit cannot carry out (exit status 2).
class SubmitArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program name): options anywhere before
// "--", every other word the server directory, the request name, then the
// lines. Checks the names (the directories exist, NAME.BVX is a DOS name and
// no device). Throws SubmitArgumentError.
SubmitRequest readSubmitArguments(const std::vector<std::string>& arguments);

// Why NAME.BVX cannot name a request file, or nothing when it can.
std::optional<std::string> requestNameProblem(const std::string& name);

// The text --help prints.
std::string submitHelp();
