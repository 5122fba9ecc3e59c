// A bulletin-board node on another machine, as the tests play it: it works
// on files through an SMB server with libsmbclient, the way a DOS or Windows
// node's redirector does, step by step as its arguments say.
//
//   smb_node CONFIG PORT STEP...
//
// Steps (paths are share/name, e.g. brevix/NODE1.BVX):
//   create PATH      open a new or emptied file for writing and keep it open
//   append PATH      open a file (made when missing) for writing at its end
//   write TEXT       write to the open file (\r, \n and \\ are understood)
//   close            close it
//   sleep SECONDS    wait
//   rename FROM TO   rename a file
//   wait PATH SECS   wait until the file exists
//   get PATH         print the file's bytes on standard output
//   del PATH         delete the file
// Exit status 0 when every step worked; otherwise 1, with the failed step on
// standard error.
#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void asGuest(SMBCCTX*, const char*, const char*, char* workgroup, int, char* user, int, char* password, int) {
    workgroup[0] = user[0] = password[0] = '\0';
}

std::string unescaped(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        bytes += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return bytes;
}

bool fail(const std::string& step, const std::string& argument) {
    std::fprintf(stderr, "smb_node: %s %s: %s\n", step.c_str(), argument.c_str(), std::strerror(errno));
    return false;
}

class Node {
public:
    explicit Node(std::string base) : base_(std::move(base)) {}

    bool run(const std::string& step, char**& argument) {
        const std::string first = *argument ? *argument++ : "";
        if (step == "create") return open(first, O_WRONLY | O_CREAT | O_TRUNC) || fail(step, first);
        if (step == "append")
            return (open(first, O_RDWR | O_CREAT) || fail(step, first)) && (smbc_lseek(file_, 0, SEEK_END) >= 0 || fail("seek", first));
        if (step == "write") {
            const std::string bytes = unescaped(first);
            return smbc_write(file_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) || fail(step, first);
        }
        if (step == "close") {
            --argument;  // takes nothing
            const bool closed = smbc_close(file_) == 0;
            file_ = -1;
            return closed || fail(step, "");
        }
        if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(first.c_str())));
            return true;
        }
        if (step == "rename") {
            const std::string second = *argument ? *argument++ : "";
            return smbc_rename(url(first).c_str(), url(second).c_str()) == 0 || fail(step, first + " " + second);
        }
        if (step == "wait") {
            const double seconds = *argument ? std::atof(*argument++) : 0;
            return waitFor(first, seconds) || fail(step, first);
        }
        if (step == "get") return print(first) || fail(step, first);
        if (step == "del") return smbc_unlink(url(first).c_str()) == 0 || fail(step, first);
        errno = EINVAL;
        return fail("unknown step", step);
    }

private:
    std::string url(const std::string& path) const { return base_ + path; }

    bool open(const std::string& path, int flags) {
        file_ = smbc_open(url(path).c_str(), flags, 0644);
        return file_ >= 0;
    }

    bool waitFor(const std::string& path, double seconds) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        struct stat st {};
        while (smbc_stat(url(path).c_str(), &st) != 0) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    bool print(const std::string& path) const {
        const int in = smbc_open(url(path).c_str(), O_RDONLY, 0);
        if (in < 0) return false;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = smbc_read(in, buffer, sizeof buffer)) > 0) std::fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
        smbc_close(in);
        return got == 0;
    }

    std::string base_;
    int file_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: smb_node CONFIG PORT STEP...\n");
        return 2;
    }
    SMBCCTX* context = smbc_new_context();
    smbc_setConfiguration(context, argv[1]);
    smbc_setPort(context, static_cast<std::uint16_t>(std::atoi(argv[2])));
    smbc_setFunctionAuthDataWithContext(context, asGuest);
    smbc_setOptionUseKerberos(context, 0);
    if (!smbc_init_context(context)) {
        std::perror("smb_node: libsmbclient");
        return 1;
    }
    smbc_set_context(context);
    Node node("smb://127.0.0.1/");
    for (char** argument = argv + 3; *argument;) {
        const std::string step = *argument++;
        if (!node.run(step, argument)) return 1;
    }
    std::fflush(stdout);
    smbc_free_context(context, 1);
    return 0;
}
