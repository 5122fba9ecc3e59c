#include "server/request_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "server/request.h"

namespace {

constexpr char progressSuffix[] = ".DONE";  // beside the request's first file

bool isSpoolNumber(const std::string& name) {
    return name.size() > 9 && name[8] == '.' &&
           std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> spoolNames(const std::string& directory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (isSpoolNumber(name) && endsWith(name, ".BVX")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A progress file: each result as its length in bytes on a line, then its bytes.
std::string progressText(const Request& request) {
    std::string text;
    for (auto it = request.commands.begin(); it != request.current; ++it) {
        const std::string& result = (*it)->resultText();
        text += std::to_string(result.size()) + "\n" + result;
    }
    return text;
}

std::vector<std::string> resultsFrom(const std::string& text) {
    std::vector<std::string> results;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) return {};
        const std::size_t length = std::strtoul(text.c_str() + at, nullptr, 10);
        if (lineEnd + 1 + length > text.size()) return {};  // cut short: start again from the first command
        results.push_back(text.substr(lineEnd + 1, length));
        at = lineEnd + 1 + length;
    }
    return results;
}

}  // namespace

RequestSpool::RequestSpool(std::string directoryDosName) : directoryDosName_(std::move(directoryDosName)) {}

const std::string& RequestSpool::directory() {
    if (directory_.empty()) {
        const std::size_t parentEnd = directoryDosName_.rfind('\\');
        if (parentEnd != std::string::npos) platform::createDirectory(directoryDosName_.substr(0, parentEnd));
        platform::createDirectory(directoryDosName_);
        directory_ = platform::hostPath(directoryDosName_);
    }
    if (nextNumber_ == 0) {
        const std::vector<std::string> names = spoolNames(directory_);
        nextNumber_ = names.empty() ? 1 : static_cast<std::uint32_t>(std::strtoul(names.back().c_str(), nullptr, 10)) + 1;
    }
    return directory_;
}

SpooledFile RequestSpool::take(const std::string& hostPath, const std::string& requestName) {
    const std::string& spool = directory();
    char number[16];
    std::snprintf(number, sizeof number, "%08u", nextNumber_++);
    const std::string target = spool + "/" + number + "." + requestName;
    if (::rename(hostPath.c_str(), target.c_str()) != 0) return {requestName, {}};
    return {requestName, target};
}

std::vector<SpooledFile> RequestSpool::leftOver() {
    const std::string& spool = directory();
    std::vector<SpooledFile> files;
    for (const std::string& name : spoolNames(spool)) files.push_back({name.substr(9), spool + "/" + name});
    return files;
}

std::string RequestSpool::progressPath(const Request& request) {
    return request.spoolFiles.empty() ? std::string() : request.spoolFiles.front() + progressSuffix;
}

void RequestSpool::recordProgress(const Request& request) const {
    const std::string path = progressPath(request);
    if (path.empty()) return;
    // Not flushed: progress lost to a power cut only means commands run again.
    const std::string temporary = path + ".tmp";
    platform::FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.valid() && file.writeAllAndClose(progressText(request))) ::rename(temporary.c_str(), path.c_str());
}

std::vector<std::string> RequestSpool::progressOf(const Request& request) const {
    const std::string path = progressPath(request);
    if (path.empty()) return {};
    const std::optional<std::string> text = platform::readFileBytes(path);
    return text ? resultsFrom(*text) : std::vector<std::string>{};
}

void RequestSpool::release(const Request& request) const {
    const std::string progress = progressPath(request);
    if (!progress.empty()) ::unlink(progress.c_str());
    for (const std::string& file : request.spoolFiles) ::unlink(file.c_str());
}
