#include "server/request_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "server/request.h"

namespace {

constexpr char progressSuffix[] = ".DONE";  // beside the request's first file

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

RequestSpool::RequestSpool(std::string directoryDosName) : directory_(std::move(directoryDosName)) {}

SpooledFile RequestSpool::take(const std::string& hostPath, const std::string& requestName) {
    const std::string target = directory_.newFilePath("." + requestName);
    if (::rename(hostPath.c_str(), target.c_str()) != 0) return {requestName, {}};
    return {requestName, target};
}

std::vector<SpooledFile> RequestSpool::leftOver() {
    for (const std::string& name : directory_.fileNames(SpoolGrowth::answeredSuffix)) {
        // 00000012.NODE1.BVX.1234.READ: 1234 bytes of it were read and answered.
        const std::string kept = name.substr(0, name.size() - std::string_view(SpoolGrowth::answeredSuffix).size());
        const std::size_t dot = kept.rfind('.');
        growth_.noteAnswered({kept.substr(9, dot - 9), directory_.hostDirectory() + "/" + name},
                             std::strtoull(kept.c_str() + dot + 1, nullptr, 10));
    }
    std::vector<SpooledFile> files;
    for (const std::string& name : directory_.fileNames(".BVX"))
        files.push_back({name.substr(9), directory_.hostDirectory() + "/" + name});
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

void RequestSpool::release(const Request& request) {
    const std::string progress = progressPath(request);
    if (!progress.empty()) ::unlink(progress.c_str());
    for (const std::string& file : request.spoolFiles)
        if (growth_.mayRemove(file)) ::unlink(file.c_str());
}
