// The server's command line as a sysop uses it: options that print, check
// or change a set-up and never serve.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <functional>

#include "../helpers/posix_lock_holder.h"
#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lists every path under the directory, at any depth, so an empty result means nothing at all was
// created there, not even an empty CTL directory.
std::vector<std::string> listing(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        names.push_back(entry.path().string());
    // Directory iteration order is unspecified; sorting lets two listings of the same contents
    // compare equal, as the before/after checks below need.
    std::sort(names.begin(), names.end());
    return names;
}

// A server directory that passes --check: C: is the server directory, D: a
// changer with an indexed disc, and a changer program.
void makeGoodSetUp(const ServerProcess& server) {
    // One file on disc 3, which is why --check later reports "1 files" for that disc.
    server.write("discs/disc3/GAMES/DOOM.ZIP", "doom");
    std::filesystem::create_directories(server.path("changer"));
    // C: maps the server directory itself and D: an empty changer directory; the "unmapped C:" and
    // "missing directory" cases below rewrite this file to break exactly one of the two lines.
    server.write("drives.cfg", "C: " + server.directory() + "\nD: " + server.path("changer") + "\n");
    // A changer that does nothing and succeeds; it must be executable, and the "missing changer"
    // case removes it to make --check report XDISC as not found.
    server.write("xdisc", "#!/bin/sh\nexit 0\n");
    chmod(server.path("xdisc").c_str(), 0755);
    // The disc index is built first and only then registered as drive D disc 3; the cases below
    // expect it, with its .CDX, under DISKINFO.
    ASSERT_EQ(runIn(server.directory(), bvxIndex + " disc discs/disc3 DISC0003.DBF").status, 0);
    ASSERT_EQ(runIn(server.directory(), bvxIndex + " add D 3 DISC0003.DBF").status, 0);
}

// Overwrites the first byte of the first record's first field (DRIVELTR).
void storeRawLetter(const ServerProcess& server, char letter) {
    // Writes past the indexing tool, so a letter it would never store (such as lower case) reaches
    // the table for --check to find.
    std::fstream table(server.path("CTL/_MDC.DBF"), std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[10];
    table.read(reinterpret_cast<char*>(header), sizeof header);
    // dBase keeps the header length in bytes 8 and 9, low byte first, and each record opens with a
    // one-byte deletion flag; with bytes 0xA1 and 0x00 the header is 161 bytes long and the letter
    // goes to offset 162.
    table.seekp(header[8] + header[9] * 256 + 1);
    table.put(letter);
}

}  // namespace

TEST(CommandLine, HelpAndVersionPrintAndTouchNothing) {
    ServerProcess server;
    // Each option must exit 0, print its text and leave the directory exactly as empty as it was
    // before the run.
    for (const std::string option : {"--help", "--version", "-h"}) {
        const ProgramResult result = runIn(server.directory(), brevix2 + " " + option);
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_TRUE(has(result.output, option == "--version" ? "brevix2 1.1" : "usage: brevix2")) << result.output;
        EXPECT_TRUE(listing(server.directory()).empty()) << option;  // no CTL\, no BVX.LOG, no noserver.flg
    }
    // An unknown option is a usage error, status 2, distinct from the status 1 of a refusal, and
    // it writes nothing either.
    const ProgramResult bad = runIn(server.directory(), brevix2 + " --nonsense");
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(has(bad.output, "unknown option --nonsense"));
    EXPECT_TRUE(listing(server.directory()).empty());
}

// --set and bvx-index add write tables only in a server directory, one with
// drives.cfg: run anywhere else they refuse, saying how to start one, and
// make nothing.
TEST(CommandLine, SetAndIndexerAddRefuseADirectoryWithoutADriveMap) {
    ServerProcess server;
    // Both tools use the same wording and status 1, and neither may leave a file behind when it
    // refuses.
    for (const std::string& command : {brevix2 + " --set BEEP=N", bvxIndex + " add D 1 DISC0001.DBF"}) {
        const ProgramResult refused = runIn(server.directory(), command);
        EXPECT_EQ(refused.status, 1) << command << ": " << refused.output;
        EXPECT_TRUE(has(refused.output, "there is no drives.cfg in " + server.directory() +
                                            ", so this is not a server directory: run it in the server directory, or "
                                            "start one here by writing drives.cfg, a line per DOS drive (C: " +
                                            server.directory() + " for the server directory itself"))
            << command << ": " << refused.output;
        EXPECT_TRUE(listing(server.directory()).empty()) << command;
    }
    // With a drive map, a row for a letter it does not map is added, and said to be out of reach.
    server.write("drives.cfg", "C: " + server.directory() + "\n");
    // Q is not in the drive map, yet the row is still added with status 0; only a warning says
    // that the disc is out of reach.
    const ProgramResult unmapped = runIn(server.directory(), bvxIndex + " add Q 1 DISC0001.DBF");
    EXPECT_EQ(unmapped.status, 0) << unmapped.output;
    EXPECT_TRUE(has(unmapped.output, "bvx-index: drive Q: is not mapped in drives.cfg: neither the server nor the indexer "
                                     "can reach this disc until a line \"Q: /host/directory\" is added there"))
        << unmapped.output;
    // C: is mapped, so adding a row for it draws no warning.
    EXPECT_FALSE(has(runIn(server.directory(), bvxIndex + " add C 0 PLAIN_C.DBF").output, "not mapped"));
}

TEST(CommandLine, SetChangesTheConfigurationAndShowPrintsIt) {
    ServerProcess server;
    // --show works even before drives.cfg exists and, as the empty listing confirms, never writes
    // the configuration it prints.
    const ProgramResult defaults = runIn(server.directory(), brevix2 + " --show");
    EXPECT_EQ(defaults.status, 0);
    EXPECT_TRUE(has(defaults.output, "XDISK_CMD=XDISC %DRIVE% %DISKNUM%\n"));
    EXPECT_TRUE(listing(server.directory()).empty());
    server.write("drives.cfg", "C: " + server.directory() + "\n");
    // With only drives.cfg present, this listing is the baseline: a rejected --set must not even
    // create CTL.
    const std::vector<std::string> driveMapOnly = listing(server.directory());

    // A bad value anywhere changes nothing.
    for (const std::string& words : std::vector<std::string>{"--set LOG=maybe", "--set XFER_RATE=12x", "--set XFER_RATE=0", "--set COLOUR=red",
                                    "--set XDISK_CMD=", "--set XDISK_CMD=" + std::string(41, 'x'), "--set LOG",
                                    "--set BEEP=N --set XFER_RATE=-5"}) {
        // The last word list pairs a valid BEEP=N with an invalid XFER_RATE=-5; because the
        // listing stays at the baseline, the valid half is not stored either.
        const ProgramResult bad = runIn(server.directory(), brevix2 + " " + words);
        EXPECT_EQ(bad.status, 2) << words;
        EXPECT_TRUE(has(bad.output, "brevix2: ")) << bad.output;
        EXPECT_EQ(listing(server.directory()), driveMapOnly) << words;
    }

    // The key is accepted in lower case, the quotes keep a value containing spaces as a single
    // word, and BEEP=off is shown back as N.
    const ProgramResult set =
        runIn(server.directory(), brevix2 + " --set 'xdisk_cmd=changer.sh %DRIVE% %DISKNUM%' --set BEEP=off --set XFER_RATE=9600");
    EXPECT_EQ(set.status, 0) << set.output;
    const ProgramResult shown = runIn(server.directory(), brevix2 + " --show");
    // An exact match: --show prints all four keys in this fixed order, with LOG still at its
    // default.
    EXPECT_EQ(shown.output, "LOG=Y\nBEEP=N\nXDISK_CMD=changer.sh %DRIVE% %DISKNUM%\nXFER_RATE=9600\n");

    // The server takes the stored template: its check names the program.
    EXPECT_TRUE(has(runIn(server.directory(), brevix2 + " --check").output, "disc-change program changer.sh"));
}

TEST(CommandLine, CheckPassesAGoodSetUpAndPrintsTheDriveMapWithoutWriting) {
    ServerProcess server;
    makeGoodSetUp(server);
    const auto before = listing(server.directory());
    // The missing KVT_DOS.EXE is only a warning, so the status stays 0 and the run still writes
    // nothing.
    const ProgramResult result = runIn(server.directory(), brevix2 + " --check");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(has(result.output, "0 errors")) << result.output;
    EXPECT_TRUE(has(result.output, "  D: " + server.path("changer") + "\n"));
    EXPECT_TRUE(has(result.output, "current drive C:"));
    EXPECT_TRUE(has(result.output, "(D 3 DISC0003.DBF): 1 files"));
    EXPECT_TRUE(has(result.output, "warning  KVT_DOS.EXE is not found"));
    EXPECT_EQ(listing(server.directory()), before);
}

TEST(CommandLine, CheckFindsEachBrokenSetUp) {
    // Status 0 cases are those --check reports only as warnings; every other case must make it
    // fail with 1.
    struct Case {
        const char* name;
        std::function<void(const ServerProcess&)> breakIt;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unmapped C:", [](const ServerProcess& s) { s.write("drives.cfg", "D: " + s.path("changer") + "\n"); }, 0,
         "C: is not mapped"},
        {"missing directory",
         [](const ServerProcess& s) { s.write("drives.cfg", "C: " + s.directory() + "\nD: " + s.path("gone") + "\n"); }, 1,
         "which is not a directory"},
        {"bad drives.cfg line",
         [](const ServerProcess& s) { s.write("drives.cfg", "C: " + s.directory() + "\nD: " + s.path("changer") + "\nQQ\n"); },
         1, "drives.cfg line 3"},
        {"lower-case row", [](const ServerProcess& s) { storeRawLetter(s, 'd'); }, 1, "upper case"},
        {"missing index", [](const ServerProcess& s) { std::filesystem::remove(s.path("DISKINFO/DISC0003.DBF")); }, 1,
         "DISKINFO\\DISC0003.DBF is missing"},
        {"damaged index", [](const ServerProcess& s) { s.write("DISKINFO/DISC0003.DBF", "not a table"); }, 1, "damaged"},
        {"index without its .CDX", [](const ServerProcess& s) { std::filesystem::remove(s.path("DISKINFO/DISC0003.CDX")); },
         1, "DISKINFO\\DISC0003.DBF has no .CDX index: run `bvx-index reindex D 3`"},
        {"missing changer", [](const ServerProcess& s) { std::filesystem::remove(s.path("xdisc")); }, 1,
         "disc-change program XDISC is not found"},
        {"bad server.cfg line", [](const ServerProcess& s) { s.write("server.cfg", "XDISK_TIMEOUT = soon\n"); }, 1,
         "server.cfg line 1"},
        {"damaged configuration", [](const ServerProcess& s) { s.write("CTL/_GSET.DBF", "garbage"); }, 1,
         "configuration CTL\\_GSET.DBF cannot be read"},
        {"no drives.cfg", [](const ServerProcess& s) { std::filesystem::remove(s.path("drives.cfg")); }, 1,
         ": this is not a server directory (write drives.cfg there"},
        {"changer without the drive",
         [](const ServerProcess& s) { ASSERT_EQ(runIn(s.directory(), brevix2 + " --set 'XDISK_CMD=xdisc %DISKNUM%'").status, 0); },
         0, "warning  XDISK_CMD \"xdisc %DISKNUM%\" has no %DRIVE%: the changer is not told which drive to load"},
        {"changer without the disc",
         [](const ServerProcess& s) { ASSERT_EQ(runIn(s.directory(), brevix2 + " --set XDISK_CMD=xdisc").status, 0); }, 0,
         "warning  XDISK_CMD \"xdisc\" has no %DISKNUM%: the changer is not told which disc to load"},
    };
    for (const Case& c : cases) {
        // Each case gets a new directory, so only one fault is present at a time.
        ServerProcess server;
        makeGoodSetUp(server);
        // Stores a configuration first, so every case starts from a set-up that already has one
        // saved.
        ASSERT_EQ(runIn(server.directory(), brevix2 + " --set LOG=Y").status, 0);
        c.breakIt(server);
        const ProgramResult result = runIn(server.directory(), brevix2 + " --check");
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.output;
        EXPECT_TRUE(has(result.output, c.message)) << c.name << "\n" << result.output;
    }
}

TEST(CommandLine, CheckWarnsOfNodeAnswerDirectoriesTheServerCannotWrite) {
    // The directories it can know of: COMPATH of waiting requests (here and
    // spooled) and of answers in the outbox, and the folders of a drive that
    // holds no disc. As root every directory is writable, so the check then
    // runs as nobody: started as nobody, or becoming nobody with --user.
    ServerProcess server;
    makeGoodSetUp(server);
    server.write("drives.cfg", "C: " + server.directory() + "\nD: " + server.path("changer") + "\nF: " +
                                   server.path("nodes") + "\n");
    // node1 and node4 are not writable for the checking user, node3 is writable by anyone, and
    // NODE2 is never created; 0700 is enough as root because the check then runs as nobody, who is
    // not the owner.
    for (const char* node : {"nodes/node1", "nodes/node3", "nodes/node4"})
        std::filesystem::create_directories(server.path(node));
    chmod(server.path("nodes").c_str(), 0777);
    chmod(server.path("nodes/node1").c_str(), geteuid() == 0 ? 0700 : 0500);   // as DOSBox makes it: another's
    chmod(server.path("nodes/node3").c_str(), 0777);
    chmod(server.path("nodes/node4").c_str(), geteuid() == 0 ? 0700 : 0500);   // no request names it yet
    // A waiting request in the server directory, naming F:\NODE1.
    server.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO x\r\n");
    // A spooled request naming node3 in lower case and NODE1 a second time, with a trailing
    // backslash; NODE1 must still be reported only once.
    server.write("CTL/QUEUE/00000001.NODE3.BVX", "COMPATH f:\\node3\r\nEVENT 23:00\r\nCOMPATH F:\\NODE1\\\r\n");
    // An answer in the outbox bound for NODE2, a directory that does not exist.
    server.write("CTL/OUTBOX/00000002.ANS", "F:\\NODE2\\\nresponse.tmp\nresponse.flg\n0\n");
    std::vector<std::string> commands;
    if (geteuid() == 0) {
        commands.push_back(brevix2 + " --check --user nobody");
        // This is a second way to run as nobody, tried only where setpriv exists; it runs
        // ./brevix2 from inside the server directory.
        if (access("/usr/bin/setpriv", X_OK) == 0) {
            server.useOwnCopyOfTheServer();
            commands.push_back("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ./brevix2 --check");
        }
    } else {
        commands.push_back(brevix2 + " --check");
    }
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ProgramResult result = runIn(server.directory(), command);
        EXPECT_TRUE(has(result.output, "warning  node answer directory F:\\NODE1\\ (" + server.path("nodes/node1") +
                                           ", owner ")) << result.output;
        EXPECT_TRUE(has(result.output, ") is not writable for this user: that node gets no answer")) << result.output;
        EXPECT_TRUE(has(result.output, "warning  node answer directory F:\\NODE2\\ (" + server.path("nodes/NODE2") +
                                           ") does not exist")) << result.output;
        EXPECT_TRUE(has(result.output, "ok       node answer directory f:\\node3\\ can be written")) << result.output;
        EXPECT_TRUE(has(result.output, "warning  node answer directory F:\\node4\\ (" + server.path("nodes/node4"))) << result.output;
        EXPECT_EQ(result.output.find("NODE1\\ (", result.output.find("NODE1\\ (") + 1), std::string::npos) << "once";
        // D: holds an indexed disc, so its folders are not searched for node directories.
        EXPECT_FALSE(has(result.output, "node answer directory D:")) << "a disc drive holds no node directories";
    }
    if (geteuid() == 0) {
        // An unknown user name is a refusal with status 1, not a usage error.
        const ProgramResult unknown = runIn(server.directory(), brevix2 + " --check --user no-such-user-here");
        EXPECT_EQ(unknown.status, 1);
        EXPECT_TRUE(has(unknown.output, "--user no-such-user-here: there is no such user")) << unknown.output;
    }
    // --user combined with anything other than --check is a usage error.
    EXPECT_EQ(runIn(server.directory(), brevix2 + " --show --user nobody").status, 2) << "--user goes with --check";
}

namespace {

// --check says what it found (a held lock is no error, one it cannot probe
// is) and --set changes nothing, each saying why.
void expectCheckAndSetRefuse(const ServerProcess& server, const std::string& checkSays, int checkStatus,
                             const std::string& setSays) {
    // The caller chooses --check's status (0 when a holder is named, 1 when the lock cannot be
    // probed), while --set always refuses with status 1.
    const ProgramResult check = runIn(server.directory(), brevix2 + " --check");
    EXPECT_EQ(check.status, checkStatus) << check.output;
    EXPECT_TRUE(has(check.output, checkSays)) << check.output;
    const ProgramResult set = runIn(server.directory(), brevix2 + " --set BEEP=N");
    EXPECT_EQ(set.status, 1);
    EXPECT_TRUE(has(set.output, setSays)) << set.output;
}

}  // namespace

TEST(CommandLine, CheckAndSetNameTheHolderOfTheLockAndNeverGuess) {
    ServerProcess server;
    makeGoodSetUp(server);
    // A server on another machine, its lock carried here by Samba or NFS as a POSIX lock.
    server.write("CTL/SERVER.LCK", "pid=4242\nhost=bbs2\nstarted=2026-12-13 10:00:00\n");
    {
        // PosixLockHolder holds the lock from this test process for the length of the block and
        // releases it when the block ends.
        const PosixLockHolder smbd(server.path("CTL/SERVER.LCK"));
        ASSERT_TRUE(smbd.locked());
        expectCheckAndSetRefuse(server, "CTL\\SERVER.LCK is locked by process 4242 on host bbs2", 0,
                                "a server is running in this directory (process 4242 on host bbs2");
    }
    // The lock is released but the file and its contents remain, and --check now passes: contents
    // alone are not taken to mean that a server is running.
    EXPECT_EQ(runIn(server.directory(), brevix2 + " --check").status, 0);

    std::filesystem::remove(server.path("CTL/SERVER.LCK"));
    std::filesystem::create_directory(server.path("CTL/SERVER.LCK"));  // cannot be probed: no answer is "held" or "free"
    expectCheckAndSetRefuse(server, "cannot tell whether a server holds this directory", 1,
                            "cannot tell whether a server is running in this directory");
}

TEST(CommandLine, CheckNamesARunningServerAndChecksEverythingElseBesideIt) {
    ServerProcess server;
    makeGoodSetUp(server);
    server.start();
    // The lock file can appear before the server writes its pid into it, so the test also waits
    // for the contents before --check reads the pid.
    ASSERT_TRUE(server.waitForFile("CTL/SERVER.LCK"));
    ASSERT_TRUE(ServerProcess::waitFor([&] { return !server.read("CTL/SERVER.LCK").empty(); }));
    const ProgramResult running = runIn(server.directory(), brevix2 + " --check");
    // A running server alone does not make --check fail.
    EXPECT_EQ(running.status, 0) << running.output;  // brevix2 --check && systemctl reload brevix2
    EXPECT_TRUE(has(running.output, "ok       a server is running in this directory: CTL\\SERVER.LCK is locked by process " +
                                        std::to_string(server.pid()))) << running.output;
    EXPECT_TRUE(has(running.output, "(D 3 DISC0003.DBF): 1 files")) << "the rest is checked: " << running.output;

    std::filesystem::remove(server.path("DISKINFO/DISC0003.DBF"));  // something else is wrong: that counts
    EXPECT_EQ(runIn(server.directory(), brevix2 + " --check").status, 1);
    // The server must also shut down cleanly, with status 0.
    EXPECT_EQ(server.stop(), 0);
}

TEST(CommandLine, CheckOfAnEmptyDirectorySaysItIsNoServerDirectory) {
    ServerProcess empty;
    // With no drives.cfg at all, --check fails with status 1 and still creates nothing in the
    // directory.
    const ProgramResult result = runIn(empty.directory(), brevix2 + " --check");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(has(result.output, "ERROR    there is no drives.cfg in " + empty.directory())) << result.output;
    EXPECT_TRUE(listing(empty.directory()).empty()) << "nothing written";
}
