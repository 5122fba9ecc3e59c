/*
 * Decides for each request whether a node may run SHELL or SPAWN, name host paths, read files and
 * write them, and answers with accessDenied Statuses that name the setting or the reason. A
 * default-constructed policy has built_ false and lets everything through. The rules apply only
 * after the constructor captures the rules, the library, the resolved server directory and the
 * drive roots. Reads are kept inside the mapped drives when host paths are refused. Writes must
 * also keep out of the server directory and out of every place serverPlaces lists. places() caches
 * those places for under a second, and drive roots are resolved again at each decision.
 */
#include "discs/node_policy.h"

#include "discs/drives.h"
#include "discs/library.h"
#include "platform/clock.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/filecopy.h"
#include "platform/process.h"

namespace {

Status refusedSetting(const char* setting) {
    return Status(StatusCode::accessDenied, std::string("not allowed here (") + setting + " = NO in server.cfg)");
}

Status belongsToTheServer(const std::string& name) {
    return Status(StatusCode::accessDenied, "Refused: " + name + " belongs to the server", name);
}

// Where the server finds a program it runs, links followed; where it would
// look first (the server directory) when it finds none.
std::string programPlace(const std::string& program) {
    const Result<std::string> found = platform::findProgram(program);
    // When the search finds nothing, the name is mapped as a DOS name to a host path, so a place
    // is still protected for a program that is absent.
    return platform::resolvedHostPath(found.ok() ? *found : platform::hostPath(program));
}

}  // namespace

NodePolicy::NodePolicy(NodeRules rules, const DiscLibrary& library)
    : rules_(std::move(rules)),
      library_(&library),
      serverDirectory_(platform::resolvedHostPath(platform::serverDirectory())),
      roots_(platform::mappedDriveRoots()),
      built_(true) {}

// On an unbuilt policy both checks pass, whatever the rules say.
Status NodePolicy::mayRunShell() const { return !built_ || rules_.shell ? Status() : refusedSetting("NODE_SHELL"); }

Status NodePolicy::mayRunSpawn() const { return !built_ || rules_.spawn ? Status() : refusedSetting("NODE_SPAWN"); }

Status NodePolicy::mayName(std::string_view name) const {
    // A name that is not a host path passes here; it is judged later by where it resolves.
    if (!built_ || rules_.hostPaths || !platform::isHostPathName(name)) return Status::success();
    return Status(StatusCode::accessDenied,
                  "not allowed here: " + std::string(name) + " is a host path (NODE_HOST_PATHS = NO in server.cfg)",
                  std::string(name));
}

Status NodePolicy::withinMappedDrives(const std::string& name, const std::string& resolvedPath) const {
    // Each root is resolved at call time, because a disc change may move a drive's link between
    // two decisions.
    for (const std::string& drive : mappedDriveRoots())
        if (platform::isWithinFolder(resolvedPath, drive)) return Status::success();
    return Status(StatusCode::accessDenied, "Refused: " + name + " leads outside the mapped drives", name);
}

Status NodePolicy::mayRead(const std::string& name, const std::string& resolvedPath) const {
    // The null device path is exempt from keeping reads inside the mapped drives.
    if (!built_ || rules_.hostPaths || resolvedPath == platform::nullDevicePath) return Status::success();
    return withinMappedDrives(name, resolvedPath);
}

std::vector<std::string> NodePolicy::serverPlaces() const {
    std::vector<std::string> places;
    for (const std::string& file : rules_.serverFiles) places.push_back(platform::resolvedHostPath(platform::hostPath(file)));
    std::vector<std::string> programs = rules_.serverPrograms;
    // The disc-change line is built for drive D and disc 1 only so that its program can be taken
    // out of it.
    programs.push_back(platform::splitCommandLine(discChangeLine(library_->xdiskTemplate, 'D', 1)).program);
    for (const std::string& program : programs)
        if (!program.empty()) places.push_back(programPlace(program));
    return places;
}

std::vector<std::string> NodePolicy::mappedDriveRoots() const {
    std::vector<std::string> drives;
    for (const std::string& root : roots_) drives.push_back(resolvedDirectories_.resolved(root));
    return drives;
}

const NodePolicy::Places& NodePolicy::places() const {
    const double now = platform::steadySeconds();
    // A cached result is reused only when all three hold: it is under a second old, the clock has
    // not gone back, and the template is unchanged. For example, places found at 10.2 are fresh at
    // 11.1 but found again at 11.3.
    const bool fresh = places_.found && now - places_.foundAt < 1.0 && now >= places_.foundAt &&
                       (library_ == nullptr || places_.xdiskTemplate == library_->xdiskTemplate);
    if (fresh) return places_;
    // Without a library, no server places are protected.
    places_.server = library_ != nullptr ? serverPlaces() : std::vector<std::string>();
    places_.xdiskTemplate = library_ != nullptr ? library_->xdiskTemplate : std::string();
    places_.foundAt = now;
    places_.found = true;
    return places_;
}

Status NodePolicy::mayWrite(const std::string& name, const std::string& resolvedPath) const {
    return built_ ? mayWriteBeside(name, resolvedPath, places().server) : Status::success();
}

Status NodePolicy::mayWriteBeside(const std::string& name, const std::string& resolvedPath,
                                  const std::vector<std::string>& places) const {
    if (!built_ || resolvedPath == platform::nullDevicePath) return Status::success();
    // With host paths refused, a write must first land inside a mapped drive.
    if (!rules_.hostPaths)
        if (Status inside = withinMappedDrives(name, resolvedPath); !inside.ok()) return inside;
    if (platform::isWithinFolder(resolvedPath, serverDirectory_)) {
        // A mapped drive inside the server directory (the nodes' F:) is the nodes'.
        bool givenToNodes = false;
        for (const std::string& drive : mappedDriveRoots()) {
            // A drive gives its contents to the nodes only if it lies strictly inside the server
            // directory and holds the target. With the server at /srv/bvx and a drive at
            // /srv/bvx/NODE1, /srv/bvx/NODE1/OUT.TXT may be written, but /srv/bvx/CTL/X may not.
            givenToNodes = givenToNodes || (drive != serverDirectory_ && platform::isWithinFolder(drive, serverDirectory_) &&
                                            platform::isWithinFolder(resolvedPath, drive));
        }
        if (!givenToNodes) return belongsToTheServer(name);
    }
    // The server places are checked even inside a nodes' drive, so the server's own files stay
    // protected wherever they lie.
    for (const std::string& place : places)
        if (platform::isWithinFolder(resolvedPath, place)) return belongsToTheServer(name);
    return Status::success();
}

Status NodePolicy::mayWriteName(const std::string& name) const {
    if (Status named = mayName(name); !named.ok()) return named;
    // Links in the name are followed before the write is judged.
    return mayWrite(name, platform::resolvedHostPath(platform::hostPath(name)));
}

Status NodePolicy::mayCopy(const platform::CopyArguments& arguments, const platform::CopyPlan& plan) const {
    // Every name the line gives is checked before any file is judged; the first refusal is
    // returned.
    for (const std::string& source : arguments.sources)
        if (Status named = mayName(source); !named.ok()) return named;
    if (Status named = mayName(arguments.destination); !named.ok()) return named;
    for (const platform::CopyFile& source : plan.sources)
        if (Status read = mayRead(source.name, source.hostPath); !read.ok()) return read;
    const std::vector<std::string> none;
    // The server places are found once for all targets.
    const std::vector<std::string>& places = built_ ? this->places().server : none;
    for (const platform::CopyFile& target : plan.targets)
        if (Status written = mayWriteBeside(target.name, target.hostPath, places); !written.ok()) return written;
    return Status::success();
}

Status NodePolicy::mayAnswerInto(const std::string& comPath) const {
    if (Status named = mayName(comPath); !named.ok()) return named;
    if (!built_) return Status::success();
    const platform::ResolvedDirectories::Decision decision(resolvedDirectories_);  // its parent is a drive root
    // The answer directory is judged as a write target, under the same rules as a COPY target.
    return mayWrite(comPath, resolvedDirectories_.resolved(answerDirectories_.hostDirectory(comPath)));
}

Result<bool> NodePolicy::anyReadableMatch(const std::string& name) const {
    if (Status named = mayName(name); !named.ok()) return named;
    const std::string directory(platform::splitDirectoryAndName(name).first);
    Status refused;
    for (const platform::FoundFile& found : platform::findMatchingFiles(name)) {
        // With wildcards, each match is shown as the line's directory plus the found name, so a
        // refusal names the file rather than the pattern.
        const std::string shown = platform::hasWildcards(name) ? directory + found.name : name;
        const Status read = mayRead(shown, platform::resolvedHostPath(found.hostPath));
        if (read.ok()) return true;
        // Only the first refusal is kept; a later readable match still returns true.
        if (refused.ok()) refused = read;
    }
    if (!refused.ok()) return refused;
    // When nothing matches at all, the result is false, not a refusal.
    return false;
}
