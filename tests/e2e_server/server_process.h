// Runs the real server binary without a terminal in a temporary server
// directory, the way a service manager would, and waits for its files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ServerProcess {
public:
    ServerProcess() {
        char pattern[] = "/tmp/bvx-e2e-XXXXXX";
        directory_ = mkdtemp(pattern);
        chmod(directory_.c_str(), 0777);
    }
    // A second server process in the directory of another (which keeps the directory).
    struct SameDirectory {};
    ServerProcess(SameDirectory, const ServerProcess& other) : directory_(other.directory_), ownsDirectory_(false) {}
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (ownsDirectory_) std::filesystem::remove_all(directory_);
    }

    std::string path(const std::string& name) const { return directory_ + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        const std::string temporary = path(name) + ".part";
        std::ofstream(temporary, std::ios::binary) << bytes;
        std::filesystem::rename(temporary, path(name));  // a node's request appears whole
    }

    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // Starts the server; prefix runs it through another program (setpriv ...).
    // Standard output goes to this descriptor instead of stdout.txt .
    void sendOutputTo(int fd) { outputFd_ = fd; }
    // Standard error goes to this file of the directory.
    void sendErrorsTo(const std::string& name) { errorFile_ = name; }

    void start(std::vector<std::string> arguments = {"/N"}, std::vector<std::string> prefix = {}) {
        std::vector<std::string> words = prefix;
        words.push_back(binary_);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outputFd_ >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputFd_, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, path(errorFile_).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, directory_.c_str());
        std::vector<char*> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
        for (std::string& variable : environment_) environment.push_back(variable.data());
        environment.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits until the condition holds; false after the time limit.
    static bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    bool waitForFile(const std::string& name, double seconds = 60) const {
        return waitFor([&] { return exists(name); }, seconds);
    }

    // Waits for the server to end by itself; its exit status, or -1.
    int waitForExit(double seconds = 60) {
        if (pid_ <= 0) return -1;  // not running: waitpid and kill would reach other processes
        int status = -1;
        const bool ended = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int stop(int signal = SIGTERM) {
        if (pid_ <= 0) return -1;  // kill(-1) would signal every process
        kill(pid_, signal);
        return waitForExit();
    }

    const std::string& directory() const { return directory_; }

    // Runs the companion indexer in the server directory; true when it succeeded.
    bool index(const std::string& arguments) const {
        const std::string command =
            "cd '" + directory_ + "' && " BVX_BINARY_DIR "/bvx-index " + arguments + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }
    pid_t pid() const { return pid_; }

    // Runs another build of the server (the fault-injecting one).
    void useBinary(std::string binary) { binary_ = std::move(binary); }
    // Sets NAME=value in the environment of the servers started from now on; an empty list clears them.
    void setEnvironment(std::vector<std::string> variables) { environment_ = std::move(variables); }

    // Runs a copy of the server kept in the server directory, which another
    // user can reach even when the build tree is private.
    void useOwnCopyOfTheServer() {
        binary_ = path("brevix2");
        std::filesystem::copy_file(BVX_BINARY_DIR "/brevix2", binary_);
        chmod(binary_.c_str(), 0755);
    }

private:
    std::string directory_;
    bool ownsDirectory_ = true;
    int outputFd_ = -1;
    std::string errorFile_ = "stderr.txt";
    std::string binary_ = BVX_BINARY_DIR "/brevix2";
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};
