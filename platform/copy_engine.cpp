// COPY as data: reading its names, resolving them to files, copying.
#include "platform/copy_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/command_stages.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/filecopy.h"
#include "platform/internal_commands.h"
#include "platform/whole_file.h"
#include "platform/wildcard_name.h"

namespace platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

Status invalidFileName(std::string_view text) { return Status(StatusCode::invalidName, "Invalid filename.", std::string(text)); }

Status notRegular(const std::string& name) {
    return Status(StatusCode::accessDenied, "Access denied: " + name + " is not a regular file", name);
}

// Equal device and inode mean one file, whatever links or spellings lead to it. A path that cannot
// be stat'ed is never the same file, so a missing target matches no source.
bool sameHostFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// "A B" is one name: the quotes an interpreter needs to read it so.
std::string quotedIfBlank(const std::string& name) {
    return name.find_first_of(" \t") == std::string::npos ? name : "\"" + name + "\"";
}

// A source file with what planning needs beyond CopyFile.
struct FoundSource {
    CopyFile file;
    std::string ownName;  // its name in its directory (a link's own name, not its target's)
    bool byPattern;       // named by a wildcard or a directory, not by itself
};

// Walks the source names in order. An existing DOS device becomes one empty source read from
// nullDevicePath, and a missing device adds nothing. Any other name goes through searchPatternFor
// and findMatchingFiles. A name matching nothing adds nothing, so an empty result means no name
// matched at all.
std::vector<FoundSource> foundSources(const CopyArguments& arguments) {
    std::vector<FoundSource> sources;
    for (const std::string& part : arguments.sources) {
        // A device (COPY NUL EMPTY.TXT) is read as an empty file: there is nobody at CON to type.
        if (dosDeviceOf(part) != DosDevice::none) {
            if (deviceExists(part)) sources.push_back({{part, nullDevicePath, 0}, std::string(splitDirectoryAndName(part).second), false});
            continue;
        }
        const std::string pattern = searchPatternFor(part);
        const std::string directory(splitDirectoryAndName(pattern).first);
        // Files count as found by pattern when the search pattern differs from the name as written
        // (as for a directory, which stands for its files) or holds wildcards.
        const bool byPattern = pattern != part || hasWildcards(pattern);
        for (const FoundFile& found : findMatchingFiles(pattern)) {
            const std::string ownName = lastComponent(found.hostPath);
            // A pattern's files are named by the pattern's directory plus their own name, and a
            // plain name keeps its spelling. The host path is resolved through links, but ownName
            // comes from the unresolved path, so targets get the link's own name.
            sources.push_back({{byPattern ? directory + ownName : part, resolvedHostPath(found.hostPath), found.size},
                               ownName,
                               byPattern});
        }
    }
    return sources;
}

// The host path is resolved through links too, so writing goes to the linked file and sameHostFile
// compares like with like. Size stays 0 because a target is never read.
CopyFile targetFile(std::string name) {
    std::string host = resolvedHostPath(hostPath(name));
    return {std::move(name), std::move(host), 0};
}

// Joins the sources, in order, into one target file, written whole or not at
// all (whole_file.h): a failure leaves the target as it was. The join has the
// first source's permissions, as a copy of it would have. A target that is the
// first source ends up with the others after it, as DOS does.
Status concatenate(const std::vector<CopyFile>& sources, const CopyFile& target, CopyTotals& done) {
    // Only a later source is checked. The first may be the target (COPY A+B A makes A's content
    // followed by B's), but a later source that is the target is refused before anything is
    // opened.
    for (std::size_t i = 1; i < sources.size(); ++i)
        if (sameHostFile(sources[i].hostPath, target.hostPath))
            return Status(StatusCode::invalidArgument, "Content of destination lost before copy", target.name);
    ReplacingFile out(target.hostPath);
    if (out.notRegular()) return notRegular(target.name);
    Status written = out.reached();
    // written carries the target's state from reached() on; every later step runs only while it
    // stays ok.
    for (std::size_t i = 0; written.ok() && i < sources.size(); ++i) {
        struct stat st;
        const Result<int> opened = openSourceFile(sources[i].hostPath, st);
        // A failed open with no system error means the source is not a regular file; one with an
        // errno is reported under the source's line name rather than its host path.
        if (!opened.ok() && opened.status().systemError() == 0) return notRegular(sources[i].name);
        if (!opened.ok()) return Status::fromErrno(opened.status().systemError(), sources[i].name);
        FileDescriptor in(*opened);
        // mayReplace and open run once, on the first source, so the output is created with that
        // file's permissions; a failure there breaks out before any data moves.
        if (i == 0) {  // the join gets the first source's permissions
            written = out.mayReplace();
            if (written.ok()) written = out.open(copyPermissions(st.st_mode));
        }
        if (!written.ok()) break;
        // copyFileData adds what it moved to done.bytes, so bytes read before a later failure stay
        // counted even though no file is written.
        if (const int error = copyFileData(in.get(), out.fd(), done.bytes); error != 0)
            written = Status::fromErrno(error, target.name);
    }
    // Only a fully written join is committed. A whole join counts as one file in done.files,
    // however many sources it has.
    if (written.ok()) written = out.commit().withName(target.name);
    if (!written.ok()) return written;
    done.files += 1;
    return Status::success();
}

// copyHostFile reports host paths, and this maps the result back to the line's names. A system
// error goes under the target's name, and invalidArgument is renamed to the target. Anything else
// is taken as a non-regular file, named as the source when the failing path was the source's host
// path, otherwise as the target.
Status copyOne(const CopyFile& source, const CopyFile& target, CopyTotals& done) {
    const Status copied = copyHostFile(source.hostPath, target.hostPath, done.bytes);
    if (copied.ok()) {
        ++done.files;
        return Status::success();
    }
    // The copy names host paths; the line's own names go to the requester.
    if (copied.systemError() != 0) return Status::fromErrno(copied.systemError(), target.name);
    if (copied.code() == StatusCode::invalidArgument) return copied.withName(target.name);
    return notRegular(copied.name() == source.hostPath ? source.name : target.name);
}

}  // namespace

// Exactly a slash and one letter: "/B" and "/y" qualify, "/BV", "/1" and "-B" do not.
bool isSwitchWord(std::string_view word) {
    return word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]));
}

// Switches are pulled out wherever they stand. The other words are glued while the text so far
// ends in '+' or the next word starts with one. The first word that does neither is the
// destination. For "A", "+", "B", "C", "D": A, then "+" (starts with '+'), then B (text ends in
// '+') gives "A+B"; C stops the join and is the destination; D is dropped.
CopyArguments copyArgumentsOf(const std::vector<std::string>& words) {
    CopyArguments arguments;
    std::vector<std::string> names;
    for (const std::string& word : words) (isSwitchWord(word) ? arguments.switches : names).push_back(word);
    std::string joined;
    std::size_t next = 0;
    for (; next < names.size(); ++next) {
        const std::string& word = names[next];
        // The first name always starts the join, so a line with a single name has that name as its
        // source and no destination.
        const bool continues = joined.empty() || joined.back() == '+' || (!word.empty() && word.front() == '+');
        if (!continues) break;
        joined += word;
    }
    // Splits at every '+', skipping empty pieces: "A++B+" gives A and B. An empty join gives no
    // sources, since the only piece is empty.
    for (std::size_t start = 0; start <= joined.size();) {
        std::size_t plus = joined.find('+', start);
        if (plus == std::string::npos) plus = joined.size();
        if (plus > start) arguments.sources.push_back(joined.substr(start, plus - start));
        start = plus + 1;
    }
    if (next < names.size()) arguments.destination = names[next];
    return arguments;
}

// Accepts exactly one stage with no redirection and no '<', '>' or '|' in any word, which is
// reported as the word itself. Unlike the interpreter's COPY, the destination is required here.
Result<CopyArguments> parseCopyArguments(std::string_view text) {
    const std::vector<CommandStage> stages = parseCommandStages(text);
    if (stages.size() != 1) return invalidFileName(text);
    const CommandStage& stage = stages.front();
    if (stage.redirectedOutput || stage.redirectedInput) return invalidFileName(text);
    for (const std::string& word : stage.words)
        if (word.find_first_of("<>|") != std::string::npos) return invalidFileName(word);
    CopyArguments arguments = copyArgumentsOf(stage.words);
    if (arguments.sources.empty() || arguments.destination.empty()) return invalidFileName(text);
    return arguments;
}

// Switches come first, then sources joined by '+' with no blanks. A trailing separator is dropped
// from the destination except for a lone separator or a drive root: "OUT\" becomes "OUT", while
// "\" and "C:\" stay.
std::string copyLineOf(const CopyArguments& arguments) {
    std::string line = "COPY";
    for (const std::string& option : arguments.switches) line += " " + option;
    for (std::size_t i = 0; i < arguments.sources.size(); ++i)
        line += (i == 0 ? " " : "+") + quotedIfBlank(arguments.sources[i]);
    std::string destination = arguments.destination;
    const bool driveRoot = destination.size() == 3 && destination[1] == ':';
    if (destination.size() > 1 && isSeparator(destination.back()) && !driveRoot) destination.pop_back();
    if (!destination.empty()) line += " " + quotedIfBlank(destination);
    return line;
}

std::vector<CopyFile> findCopySources(const CopyArguments& arguments) {
    std::vector<CopyFile> files;
    for (FoundSource& source : foundSources(arguments)) files.push_back(std::move(source.file));
    return files;
}

// Unmapped drives in any source or the destination are refused before any search. When nothing
// matches, "File not found" names the first source name.
Result<CopyPlan> planCopy(const CopyArguments& arguments) {
    const std::string& destination = arguments.destination;
    for (const std::string& name : arguments.sources)
        if (isUnmappedDrive(name)) return Status(StatusCode::notFound, invalidDrive, name);
    if (isUnmappedDrive(destination)) return Status(StatusCode::notFound, invalidDrive, destination);
    const std::vector<FoundSource> sources = foundSources(arguments);
    if (sources.empty())
        return Status(StatusCode::notFound, fileNotFound, arguments.sources.empty() ? std::string() : arguments.sources.front());
    // A destination that names a directory (NEWDIR\), or a device in one, must find it there.
    const DosDevice device = dosDeviceOf(destination);
    // A device destination must exist. A non-device destination ending in a separator must already
    // be a host directory; without the trailing separator, a missing directory is just a file
    // name.
    if ((device != DosDevice::none && !deviceExists(destination)) ||
        (device == DosDevice::none && !destination.empty() && isSeparator(destination.back()) &&
         !isHostDirectory(hostPath(destination))))
        return Status(StatusCode::notFound, invalidDirectory, destination);

    // Into a directory (an empty destination means "."), each target is the folder, a '\' if
    // needed, then the source's own name: "OUT" and a source X.TXT give "OUT\X.TXT". Otherwise a
    // wildcard name masks each own name, and a plain name is the one target.
    const bool intoDirectory = destination.empty() || isHostDirectory(hostPath(destination));
    const auto [directoryPart, namePart] = splitDirectoryAndName(destination);
    const std::string destinationDirectory(directoryPart);
    const std::string destinationName(namePart);
    const bool masked = !intoDirectory && hasWildcards(destinationName);
    auto targetFor = [&](const FoundSource& source) {
        if (intoDirectory) {
            const std::string folder = destination.empty() ? std::string(".") : destination;
            return targetFile(folder + (isSeparator(folder.back()) ? "" : "\\") + source.ownName);
        }
        if (masked) return targetFile(destinationDirectory + applyWildcardMask(destinationName, source.ownName));
        return targetFile(destination);
    };

    CopyPlan plan;
    plan.intoNullDevice = device != DosDevice::none;
    // A join happens for any '+', or when one name matches several files copied onto one plain
    // file: "COPY *.TXT ALL.TXT" with three matches joins them. With '+' into a directory, the
    // join is named after the first file's own name.
    plan.joining = arguments.sources.size() > 1 || (!intoDirectory && !masked && sources.size() > 1);
    if (plan.joining) {
        plan.targets.push_back(targetFor(sources.front()));
        // The first source always goes in. Later ones are dropped only when found by pattern and
        // the same file as the target, so an explicitly named target stays, and concatenate
        // refuses it unless it comes first.
        plan.sources.push_back(sources.front().file);
        // The target found again by a pattern ("COPY *.TXT ALL.TXT" run twice) is left out.
        for (std::size_t i = 1; i < sources.size(); ++i)
            if (!sources[i].byPattern || !sameHostFile(sources[i].file.hostPath, plan.targets.front().hostPath))
                plan.sources.push_back(sources[i].file);
        return plan;
    }
    // sources and targets stay parallel by index, which runCopyPlan relies on.
    for (const FoundSource& source : sources) {
        plan.sources.push_back(source.file);
        plan.targets.push_back(targetFor(source));
    }
    return plan;
}

// A join goes whole to concatenate. Otherwise pairs are copied in order; the first failure is
// returned, and files copied before it stay in place and are counted in done.
Status runCopyPlan(const CopyPlan& plan, CopyTotals& done) {
    if (plan.joining) return concatenate(plan.sources, plan.targets.front(), done);
    for (std::size_t i = 0; i < plan.sources.size(); ++i)
        if (Status copied = copyOne(plan.sources[i], plan.targets[i], done); !copied.ok()) return copied;
    return Status::success();
}

}  // namespace platform
