// COPY: files into a directory, onto wildcard names, or joined into one file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/filecopy.h"
#include "platform/internal_commands.h"
#include "platform/whole_file.h"
#include "platform/wildcard_name.h"

namespace platform {

namespace {

bool sameHostFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string copiedCountLine(int files) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", files);
    return text;
}

// The sources of a COPY and its destination: "A+B C", "A + B C", "*.TXT ALL.TXT".
struct CopyRequest {
    std::vector<std::string> sourceParts;   // the names joined by '+'
    std::string destination;
};

CopyRequest copyRequestOf(const std::vector<std::string>& arguments) {
    std::string joined;
    std::size_t next = 0;
    for (; next < arguments.size(); ++next) {
        const std::string& word = arguments[next];
        const bool continues = joined.empty() || joined.back() == '+' || (!word.empty() && word.front() == '+');
        if (!continues) break;
        joined += word;
    }
    CopyRequest request;
    for (std::size_t start = 0; start <= joined.size();) {
        std::size_t plus = joined.find('+', start);
        if (plus == std::string::npos) plus = joined.size();
        if (plus > start) request.sourceParts.push_back(joined.substr(start, plus - start));
        start = plus + 1;
    }
    if (next < arguments.size()) request.destination = arguments[next];
    return request;
}

void copyOne(const FoundFile& source, const std::string& target, CopyOutcome& outcome) {
    const FileCopyResult copied = copyHostFile(source.hostPath, target);
    outcome.bytes += copied.bytes;
    if (copied.ontoItself || copied.error != 0) {
        outcome.ok = false;
        outcome.message = copied.ontoItself ? "File cannot be copied onto itself" : std::strerror(copied.error);
        return;
    }
    ++outcome.files;
}

// Joins the sources, in order, into one target file, written whole under a
// temporary name and renamed onto the target (whole_file.h): a failure leaves
// the target as it was. The join has the first source's permissions, as a
// copy of it would. A target that is the first source is extended, as DOS does.
void concatenate(const std::vector<FoundFile>& sources, const std::string& target, CopyOutcome& outcome) {
    for (std::size_t i = 1; i < sources.size(); ++i)
        if (sameHostFile(sources[i].hostPath, target)) {
            outcome.ok = false;
            outcome.message = "Content of destination lost before copy";
            return;
        }
    struct stat first;
    const int error = ::stat(sources.front().hostPath.c_str(), &first) != 0 ? errno : 0;
    ReplacingFile out(target, copyPermissions(error == 0 ? first.st_mode : 0644));
    Status written = error != 0 ? Status::fromErrno(error) : out.opened();
    for (std::size_t i = 0; written.ok() && i < sources.size(); ++i) {
        FileDescriptor in(::open(sources[i].hostPath.c_str(), O_RDONLY | O_CLOEXEC));
        const int copyError = in.valid() ? copyFileData(in.get(), out.fd(), outcome.bytes) : errno;
        if (copyError != 0) written = Status::fromErrno(copyError);
    }
    if (written.ok()) written = out.commit();
    if (!written.ok()) {
        outcome.ok = false;
        outcome.message = written.reason();
        return;
    }
    outcome.files = 1;
}

}  // namespace

CopyOutcome copyFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    CopyOutcome outcome;
    const CopyRequest request = copyRequestOf(arguments);
    if (request.sourceParts.empty()) {
        outcome.message = parameterMissing;
        output.line(outcome.message);
        return outcome;
    }
    std::vector<FoundFile> sources;
    std::vector<bool> foundByPattern;   // per source: named by a wildcard or a directory, not by itself
    for (const std::string& part : request.sourceParts) {
        const std::string pattern = searchPatternFor(part);
        for (FoundFile& found : findMatchingFiles(pattern)) {
            sources.push_back(std::move(found));
            foundByPattern.push_back(hasWildcards(pattern));
        }
    }
    const bool joining = request.sourceParts.size() > 1;

    const std::string& destination = request.destination;
    const bool intoDirectory = destination.empty() || isHostDirectory(hostPath(destination));
    const auto destinationParts = splitDirectoryAndName(destination);  // lambdas may not capture a structured binding
    const std::string_view destinationDirectory = destinationParts.first;
    const std::string_view destinationName = destinationParts.second;
    const bool masked = !intoDirectory && hasWildcards(destinationName);
    auto targetFor = [&](const FoundFile& source) {
        const std::string name = lastComponent(source.hostPath);
        if (intoDirectory) return hostPath((destination.empty() ? std::string(".") : destination) + "/" + name);
        if (masked) return hostPath(std::string(destinationDirectory) + applyWildcardMask(destinationName, name));
        return hostPath(destination);
    };

    if (sources.empty()) {
        outcome.message = fileNotFound;
    } else if (joining || (!intoDirectory && !masked && sources.size() > 1)) {
        outcome.ok = true;
        const std::string target = targetFor(sources.front());
        // The target found again by a pattern ("COPY *.TXT ALL.TXT" run twice) is left out.
        std::vector<FoundFile> joined{sources.front()};
        for (std::size_t i = 1; i < sources.size(); ++i)
            if (!foundByPattern[i] || !sameHostFile(sources[i].hostPath, target)) joined.push_back(sources[i]);
        concatenate(joined, target, outcome);
    } else {
        outcome.ok = true;
        for (const FoundFile& source : sources) {
            copyOne(source, targetFor(source), outcome);
            if (!outcome.ok) break;
        }
    }
    if (!outcome.ok) output.line(outcome.message);
    output.line(copiedCountLine(outcome.files));
    return outcome;
}

}  // namespace platform
