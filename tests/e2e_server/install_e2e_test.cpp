// What `make install` puts in place: it runs cmake --install on the build
// tree, here into a staging directory through DESTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "program_run.h"
#include "server_process.h"

TEST(Install, PutsTheProgramsManualPagesAndExamplesUnderDestdirAndPrefix) {
    ServerProcess staging;  // only for its temporary directory
    const ProgramResult result =
        runIn(BVX_BINARY_DIR, "DESTDIR='" + staging.path("root") + "' cmake --install . --prefix /opt/bvx");
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* program : {"bin/brevix2", "bin/bvx-index", "bin/bvx-submit", "share/brevix2/contrib/bvx-node.sh"}) {
        struct stat info {};
        ASSERT_EQ(::stat(staging.path(std::string("root/opt/bvx/") + program).c_str(), &info), 0) << program;
        EXPECT_TRUE(info.st_mode & S_IXUSR) << program;
    }
    for (const char* file : {"share/man/man8/brevix2.8", "share/man/man8/bvx-index.8", "share/man/man1/bvx-submit.1",
                             "share/brevix2/contrib/brevix2.service", "share/brevix2/contrib/dos-node/NODE.BAT",
                             "share/brevix2/contrib/dos-node/DOSBOX.CONF", "share/brevix2/contrib/sudoers.example"})
        EXPECT_TRUE(staging.exists(std::string("root/opt/bvx/") + file)) << file;
}

// One version, defined once for the build: every program says it, every
// installed manual page names it in its footer.
TEST(Install, EveryProgramAndManualPageNamesTheOneVersion) {
    ServerProcess staging;
    ASSERT_EQ(runIn(BVX_BINARY_DIR, "DESTDIR='" + staging.path("root") + "' cmake --install . --prefix /usr").status, 0);
    for (const char* program : {"brevix2", "bvx-index", "bvx-submit"}) {
        const ProgramResult version = runIn(staging.directory(), staging.path("root/usr/bin/") + program + " --version");
        EXPECT_EQ(version.status, 0) << program;
        EXPECT_EQ(version.output, std::string(program) + " " BVX_PROJECT_VERSION "\n");
    }
    int pages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging.path("root/usr/share/man"))) {
        if (!entry.is_regular_file()) continue;
        ++pages;
        std::ifstream page(entry.path());
        std::string title;
        std::getline(page, title);
        EXPECT_TRUE(title.starts_with(".TH ")) << entry.path();
        EXPECT_NE(title.find("\"Brevix/2 " BVX_PROJECT_VERSION "\""), std::string::npos) << entry.path() << ": " << title;
    }
    EXPECT_GE(pages, 3);
}
