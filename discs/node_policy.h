// What a node may do: which programs a node's request lines may run, and
// which files they may read and write. The server builds one policy at
// start-up from server.cfg and the drive map and hands it to every command a
// request line makes (COPY, SHELL, SPAWN) and to the lines that name files
// (CHECKFILES, COMPATH). Each decision is taken on what the command will
// touch, its names resolved through the drive map with every link
// followed, never on how the line spells them.
//
// Never written by a node: anything in the server directory except the
// mapped drives that lie inside it (a node directory F: in it), and never
// the server's own files and programs wherever they lie (CTL\, DISKINFO\,
// server.cfg, drives.cfg, the log; the changer program, KVT_DOS.EXE,
// COMSPEC). With host paths refused, every name must lead, links followed,
// into a mapped drive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/copy_engine.h"
#include "platform/known_directories.h"
#include "platform/resolved_directories.h"

struct DiscLibrary;

// The sysop's rules, from server.cfg and the server's own names.
struct NodeRules {
    bool shell = true;      // NODE_SHELL: SHELL lines run
    bool spawn = true;      // NODE_SPAWN: SPAWN lines run
    bool hostPaths = true;  // NODE_HOST_PATHS: names may be host paths, and may lead anywhere
    std::vector<std::string> serverFiles;     // DOS names of the server's own files and folders (CTL, BVX.LOG ...)
    std::vector<std::string> serverPrograms;  // programs the server runs, found as it runs them (KVT_DOS.EXE ...)
};

class NodePolicy {
public:
    // A policy that refuses nothing and protects nothing (before the server builds its own).
    NodePolicy() = default;
    // The rules over the drive map and server directory in effect now. The
    // library's disc-change template names one more program of the server's,
    // looked at when a decision is taken (the operator may change it).
    NodePolicy(NodeRules rules, const DiscLibrary& library);

    // SHELL and SPAWN lines: accessDenied "not allowed here ..." when server.cfg refuses them.
    Status mayRunShell() const;
    Status mayRunSpawn() const;

    // A name as the line writes it: a host path is refused when server.cfg refuses host paths.
    Status mayName(std::string_view name) const;
    // Reading the file at hostPath (resolvedHostPath: links followed), which the line calls `name`.
    Status mayRead(const std::string& name, const std::string& resolvedPath) const;
    // Writing at or below hostPath (resolved), which the line calls `name`.
    Status mayWrite(const std::string& name, const std::string& resolvedPath) const;
    // A DOS name or host path as the line writes it, to be written at or below: mayName, then mayWrite where it leads.
    Status mayWriteName(const std::string& name) const;

    // A COPY: every name it gives, every file it reads and every file it writes.
    Status mayCopy(const platform::CopyArguments& arguments, const platform::CopyPlan& plan) const;
    // The answer directory of COMPATH: answers are written into it.
    Status mayAnswerInto(const std::string& comPath) const;
    // CHECKFILES: whether a file the name matches may be seen by the node.
    // The first refusal is given when nothing may be seen and something was refused.
    Result<bool> anyReadableMatch(const std::string& name) const;

private:
    // Why the resolved path lies outside every mapped drive, or success.
    Status withinMappedDrives(const std::string& name, const std::string& resolvedPath) const;
    // Where the server's own files and programs and the mapped drives lead, links followed.
    struct Places {
        std::vector<std::string> server;  // the server's own files, folders and programs
        std::string xdiskTemplate;        // the disc-change template they were found for
        double foundAt = 0;               // steady-clock seconds
        bool found = false;
    };
    // The places as found at most a second ago (and for the template in
    // effect): a burst asks for them at every answer, and each finding costs
    // a PATH search and a readlink per component.
    const Places& places() const;
    // The mapped drives' roots as they lead now (a remembered resolution
    // checked by stat): a disc change moves a drive's link, and the copy that
    // changed the disc decides right after it.
    std::vector<std::string> mappedDriveRoots() const;
    // The server's own places, resolved as they are now.
    std::vector<std::string> serverPlaces() const;
    // mayWrite, with the server's places already found (a copy finds them once for all its files).
    Status mayWriteBeside(const std::string& name, const std::string& resolvedPath,
                          const std::vector<std::string>& places) const;

    NodeRules rules_;
    const DiscLibrary* library_ = nullptr;
    std::string serverDirectory_;      // resolved
    std::vector<std::string> roots_;   // mapped drives, as drives.cfg names them (resolved when asked: a root may be a link a changer moves)
    bool built_ = false;               // false: the permissive default
    mutable Places places_;            // empty until first asked
    mutable platform::KnownDirectories answerDirectories_;  // COMPATH directories named so far
    mutable platform::ResolvedDirectories resolvedDirectories_;  // answer directories and drive roots, links followed
};
