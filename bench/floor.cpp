// The floor of serving a burst: only the durable file operations that the
// server cannot leave out for one one-line request, done as directly as the
// system allows. For each request file R<i>.BVX in the directory (found by
// one listing): rename it into the spool, read it, create the answer's
// temporary file in nodes/N<i>/, write it, fdatasync, close, rename it to
// response.flg, unlink the spool file. Prints the seconds it took.
// Usage: bvx-floor DIRECTORY
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& what) {
    std::perror(what.c_str());
    return false;
}

// The request files of the directory, by one listing.
std::vector<std::string> requestFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name[0] == 'R' && name.ends_with(".BVX")) names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

bool serve(const std::string& directory, const std::string& name) {
    const std::string node = "N" + name.substr(1, name.size() - 5);
    const std::string spooled = directory + "/CTL/QUEUE/" + name;
    if (::rename((directory + "/" + name).c_str(), spooled.c_str()) != 0) return fail("rename into the spool");
    char request[512];
    const int in = ::open(spooled.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || ::read(in, request, sizeof request) < 0) return fail("read " + spooled);
    ::close(in);

    const std::string answer = directory + "/nodes/" + node + "/response";
    const int out = ::open((answer + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return fail("create " + answer + ".tmp");
    const std::string text = "\r\nBrevix/2 LAN Server Response File\r\n\r\nCommands Executed For: " + name +
                             " - 12/13/26 12:00:00\r\nSHELL REM\r\n";
    if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return fail("write");
    if (::fdatasync(out) != 0) return fail("fdatasync");
    ::close(out);
    if (::rename((answer + ".tmp").c_str(), (answer + ".flg").c_str()) != 0) return fail("rename the answer");
    if (::unlink(spooled.c_str()) != 0) return fail("unlink " + spooled);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bvx-floor DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    ::mkdir((directory + "/CTL").c_str(), 0755);
    ::mkdir((directory + "/CTL/QUEUE").c_str(), 0755);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& name : requestFiles(directory))
        if (!serve(directory, name)) return 1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
