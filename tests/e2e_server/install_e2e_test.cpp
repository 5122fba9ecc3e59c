// What `make install` puts in place: it runs cmake --install --strip on the
// build tree, here into a staging directory through DESTDIR, and what
// `make uninstall` (the build's uninstall target) takes away again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const installedFiles[] = {
    "bin/brevix2", "bin/bvx-index", "bin/bvx-submit", "share/man/man8/brevix2.8", "share/man/man8/bvx-index.8",
    "share/man/man1/bvx-submit.1", "share/man/man5/brevix2.cfg.5", "share/man/man5/brevix2-requests.5",
    "share/brevix2/contrib/brevix2.service", "share/brevix2/contrib/dos-node/NODE.BAT",
    "share/brevix2/contrib/dos-node/DOSBOX.CONF", "share/brevix2/contrib/sudoers.example",
    "share/brevix2/contrib/xdisc.example", "share/brevix2/contrib/bvx-node.sh", "lib/systemd/system/brevix2.service",
    "lib/sysusers.d/brevix2.conf", "lib/tmpfiles.d/brevix2.conf", "etc/logrotate.d/brevix2"};

}  // namespace

TEST(Install, PutsProgramsManualPagesExamplesAndAVerifiedUnitUnderDestdirAndPrefixAndTakesThemAway) {
    ServerProcess staging;  // only for its temporary directory
    const std::string root = staging.path("root/opt/bvx/");
    // DESTDIR is put in front of every install path, so the /opt/bvx prefix lands under the
    // staging root rather than in /opt; --strip is what the readelf check further down relies on.
    const ProgramResult result =
        runIn(BVX_BINARY_DIR, "DESTDIR='" + staging.path("root") + "' cmake --install . --prefix /opt/bvx --strip");
    ASSERT_EQ(result.status, 0) << result.output;
    // Each listed path must exist below the prefix; the same list is checked again after
    // uninstall, where each must be gone.
    for (const char* file : installedFiles) EXPECT_TRUE(staging.exists(std::string("root/opt/bvx/") + file)) << file;
    for (const char* program : {"bin/brevix2", "bin/bvx-index", "bin/bvx-submit", "share/brevix2/contrib/bvx-node.sh",
                                "share/brevix2/contrib/xdisc.example"}) {
        // Zero-initialised, so a failed stat leaves no stale mode bits for the check below.
        struct stat info {};
        ASSERT_EQ(::stat((root + program).c_str(), &info), 0) << program;
        // Only the owner-execute bit is tested, so a mode of 0700 passes as well as 0755.
        EXPECT_TRUE(info.st_mode & S_IXUSR) << program;
    }
    EXPECT_FALSE(staging.exists("root/opt/bvx/share/brevix2/contrib/brevix2.service.in")) << "templates stay behind";
    // One version, defined once for the build: every program says it, every
    // manual page names it in its footer.
    for (const std::string program : {"brevix2", "bvx-index", "bvx-submit"}) {
        // The installed copy is run, not the build tree's, and its output must be exactly the
        // name, a space, the version and a newline; the literals " " BVX_PROJECT_VERSION "\n" join
        // at compile time before being appended to the name.
        const ProgramResult version = runIn(staging.directory(), root + "bin/" + program + " --version");
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.output, program + " " BVX_PROJECT_VERSION "\n");
    }
    // Every regular file under share/man is checked, so a page added later must carry the same .TH
    // line and version footer.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "share/man")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream page(entry.path());
        std::string title;
        std::getline(page, title);
        EXPECT_TRUE(title.starts_with(".TH ")) << entry.path();
        EXPECT_TRUE(has(title, "\"Brevix/2 " BVX_PROJECT_VERSION "\"")) << entry.path() << ": " << title;
    }
    // Without readelf the strip check is skipped; a binary with no .symtab section counts as
    // stripped.
    if (!runIn("/", "command -v readelf").output.empty()) {
        EXPECT_FALSE(has(runIn("/", "readelf -S " + root + "bin/brevix2").output, ".symtab")) << "stripped";
    }

    // The unit names the programs under this PREFIX and is hardened.
    const std::string unit = staging.read("root/opt/bvx/lib/systemd/system/brevix2.service");
    // Each expected setting ends in a newline, so a longer value on the same line fails the match,
    // e.g. ProtectSystem=strictly.
    for (const char* line : {"ExecStart=/opt/bvx/bin/brevix2 /N\n", "ExecStartPre=-/opt/bvx/bin/bvx-index /C\n",
                             "Type=notify\n", "ExecReload=/bin/kill -HUP $MAINPID\n", "ProtectSystem=strict\n",
                             "PrivateTmp=yes\n", "RequiresMountsFor=/srv/brevix\n", "WorkingDirectory=/srv/brevix\n",
                             "ReadWritePaths=/srv/brevix /srv/bbs/nodes /srv/cdrom\n"})
        EXPECT_TRUE(has(unit, line)) << line << unit;
    EXPECT_FALSE(has(unit, "\nNoNewPrivileges=")) << "the changer's sudo rule needs setuid";
    // This also fails on any literal @ in the unit, not only on an unfilled placeholder.
    EXPECT_FALSE(has(unit, "@")) << "every placeholder filled in";
    // The contrib copy must match the installed unit byte for byte.
    EXPECT_EQ(staging.read("root/opt/bvx/share/brevix2/contrib/brevix2.service"), unit);
    EXPECT_TRUE(has(staging.read("root/opt/bvx/etc/logrotate.d/brevix2"), "/srv/brevix/BVX.LOG {"));
    EXPECT_TRUE(has(staging.read("root/opt/bvx/lib/sysusers.d/brevix2.conf"), "u brevix - "));
    EXPECT_TRUE(has(staging.read("root/opt/bvx/lib/tmpfiles.d/brevix2.conf"), "d /srv/brevix 2775 brevix brevix -"));

    // Uninstall uses the same DESTDIR and the manifest the install just wrote, which is why both
    // steps share one test.
    const ProgramResult removed =
        runIn(BVX_BINARY_DIR, "DESTDIR='" + staging.path("root") + "' cmake --build . --target uninstall");
    ASSERT_EQ(removed.status, 0) << removed.output;
    for (const char* file : installedFiles) EXPECT_FALSE(staging.exists(std::string("root/opt/bvx/") + file)) << file;
    EXPECT_FALSE(staging.exists("root/opt/bvx/share/brevix2")) << "its own folder goes too";

    // One test, as installs share the build tree's manifest. The unit is
    // verified installed for real (no DESTDIR), so the programs and manual
    // pages it names are there.
    if (runIn("/", "command -v systemd-analyze").output.empty())
        GTEST_SKIP() << "systemd-analyze is missing (Debian package systemd): the unit is not verified";
    // This second install has no DESTDIR, so the absolute paths written into the unit point at
    // files that really exist.
    const std::string prefix = staging.path("prefix");
    ASSERT_EQ(runIn(BVX_BINARY_DIR, "cmake --install . --prefix '" + prefix + "' --strip").status, 0);
    const ProgramResult verified =
        runIn(staging.directory(), "MANPATH='" + prefix + "/share/man' SYSTEMD_LOG_COLOR=0 systemd-analyze verify '" +
                                       prefix + "/lib/systemd/system/brevix2.service'");
    EXPECT_EQ(verified.status, 0) << verified.output;
    // A zero status alone is not enough: any message verify prints about the unit starts with its
    // file name.
    EXPECT_FALSE(has(verified.output, "brevix2.service:")) << "no complaint about the unit: " << verified.output;
    // The skip above comes after the first uninstall, so the staging tree is left empty whichever
    // way the test ends.
    EXPECT_EQ(runIn(BVX_BINARY_DIR, "cmake --build . --target uninstall").status, 0);
}
