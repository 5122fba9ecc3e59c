// platform/: our stand-ins for the DOS services the server was written for.
// This folder knows nothing of the screen library, the data layer or the
// server; it speaks DOS names, text files, directory search, program starts
// and the built-in command interpreter on a Linux host.
//
// DOS names on a Linux host.
//
// Every file operation of the server goes through hostPath(): it turns a DOS
// name (D:\GAMES\DOOM.ZIP, CTL\_GSET.DBF, \NODE1\X, or a host path that
// begins with '/') into a host path, through the drive map of drives.cfg,
// matching each existing component case-insensitively where the name as
// written does not exist. In DOS names and host paths alike, '\' and '/'
// both separate names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DriveMapProblem {
    int lineNumber;
    std::string message;
};

// The drive map read from drives.cfg: one host directory per drive letter
// A..Z (empty when the letter is not mapped), and the lines that could not
// be used. Lines look like "D: /srv/cdrom/d"; '#' starts a comment.
struct DriveMap {
    std::array<std::string, 26> roots;
    std::vector<DriveMapProblem> problems;
};
DriveMap parseDriveMap(std::string_view text);

// The drive map of drives.cfg in the directory; nothing when there is no such file.
std::optional<DriveMap> readDriveMapFile(const std::string& directory);

// Sets the server directory (an absolute host directory) and reads
// drives.cfg there. Returns the lines that could not be used.
std::vector<DriveMapProblem> initDosFileSystem(const std::string& serverDirectory);

// Puts a drive map already read into effect for the server directory set
// (a reload that checked drives.cfg first).
void useDriveMap(const DriveMap& map);

// Program entry: starts in the current directory; when the program name is a
// DOS name with a drive and/or backslashes (C:\BVX\BREVIX2.EXE), changes to
// that drive and directory through the drive map (a failure to change is
// ignored). Then sets up the DOS names for the directory it is in and returns
// the drive map's problems.
std::vector<DriveMapProblem> enterServerDirectory(std::string_view programName);

// The server directory set by initDosFileSystem (the current directory before that).
const std::string& serverDirectory();

// Letter of the current drive ('A'..'Z'), or 0 when no mapped drive holds the
// server directory and the host root stands for the current drive.
char currentDrive();

// The host directory of each drive letter A..Z in effect (empty: not mapped).
const std::array<std::string, 26>& driveRoots();

// The drive map in effect, one "D: /srv/cdrom" per mapped letter, A..Z.
std::vector<std::string> driveMapInEffect();

// The host directories of the mapped drives, as drives.cfg gives them.
std::vector<std::string> mappedDriveRoots();

// True when the name is a host path (it begins with '/'), which hostPath uses as written.
bool isHostPathName(std::string_view name);

// The host path with every link followed and "." and ".." taken out, as far
// as it exists; the part that does not exist yet is appended as written. A
// link that leads nowhere is kept as the name itself.
std::string resolvedHostPath(std::string_view hostPath);

// True when the host path is the folder itself or lies below it (both resolved).
bool isWithinFolder(std::string_view path, std::string_view folder);

// Host path of a DOS name. An unmapped drive letter gives a path that does not
// exist; a DOS device (see dosDeviceOf) gives /dev/null, never a file of its name.
std::string hostPath(std::string_view dosName);

// A directory's full DOS name as DIR shows it, upper case, without a
// trailing backslash except at a drive's root: "d:\games\" gives
// "D:\GAMES", "SUB" in the server directory C:\BVX gives "C:\BVX\SUB". A
// host path is shown as a host path.
std::string dosDirectoryName(std::string_view dosName);

// The DOS device a name stands for: its last component is a device name (see
// isDeviceName; "NUL:" too), in any directory. In a host path only NUL is one.
enum class DosDevice { none, nul, console, other };
DosDevice dosDeviceOf(std::string_view dosName);

// True when the name is a device in a directory that exists: as in DOS,
// "F:\NODE1\NUL" exists exactly when F:\NODE1 does.
bool deviceExists(std::string_view dosName);

// True when the name begins with a drive letter that drives.cfg does not map.
bool isUnmappedDrive(std::string_view dosName);

// True when a file name (no directory) is a DOS device: NUL, CON, PRN, AUX,
// COMn or LPTn, in any case and with any extension.
bool isDeviceName(std::string_view fileName);

}  // namespace platform
