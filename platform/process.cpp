#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dospath.h"

extern char** environ;

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks at one candidate: true when it may be run; notes a file that may not.
bool runnable(const std::string& path, bool& sawUnrunnable) {
    if (!isRegularFile(path)) return false;
    if (::access(path.c_str(), X_OK) == 0) return true;
    sawUnrunnable = true;
    return false;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    void sendOutputTo(int fd) {
        ::posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions_, fd, STDERR_FILENO);
    }
    void takeInputFrom(int fd) { ::posix_spawn_file_actions_adddup2(&actions_, fd, STDIN_FILENO); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::vector<std::string> splitWords(std::string_view line, std::size_t maxWords) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < maxWords) {
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !isBlank(line[j])) ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

ProgramLookup findProgram(std::string_view name) {
    if (name.empty()) return {{}, ENOENT};
    bool sawUnrunnable = false;
    const bool hasDirectory = name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
    std::string candidate = hostPath(name);
    if (runnable(candidate, sawUnrunnable)) return {candidate, 0};
    if (!hasDirectory) {
        const char* path = std::getenv("PATH");
        std::string_view directories = path ? path : "";
        while (!directories.empty()) {
            const std::size_t colon = directories.find(':');
            std::string directory(directories.substr(0, colon));
            directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
            if (directory.empty()) continue;
            if (directory.back() != '/') directory += '/';
            candidate = directory + std::string(name);
            if (runnable(candidate, sawUnrunnable)) return {candidate, 0};
        }
    }
    return {{}, sawUnrunnable ? EACCES : ENOENT};
}

ProgramRun runAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments, int outputFd,
                      int inputFd) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (outputFd >= 0) actions.sendOutputTo(outputFd);
    if (inputFd >= 0) actions.takeInputFrom(inputFd);
    ProgramRun run;
    pid_t child = 0;
    run.error = ::posix_spawn(&child, hostProgram.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (run.error != 0) return run;

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.error = errno;
            return run;
        }
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    return run;
}

}  // namespace platform
