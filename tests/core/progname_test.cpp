// SPDX-License-Identifier: GPL-2.0-or-later
// The program file name and the development-run flag.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "state/globals.h"
#include "support/fixture.h"

namespace {

using ProgramName = HeadlessTest;

struct NameCase {
    std::string path;  // what the system reports as the program file
    std::string name;  // PROGNAME
    std::string ext;   // core::prog_ext
    int32_t debug;
};

TEST_F(ProgramName, ExtensionDirectoryAndDevelopmentRun) {
    const NameCase cases[] = {
        // the directory is kept exactly as it is spelt
        {"/Opt/Dravelin Jukebox/Dravelin.exe", "/Opt/Dravelin Jukebox/Dravelin", ".exe", 0},
        {"/Opt/MyApps/dravelin", "/Opt/MyApps/dravelin", "", 0},
        {"/home/Dev/build/dravelin-bare", "/home/Dev/build/dravelin-bare", "", 0},
        // a development run, in any case and any folder, with or without extension
        {"/home/dev/tvq_demo", "/home/dev/tvq_demo", "", 1},
        {"/X/Y Z/TVQ_Demo.EXE", "/X/Y Z/TVQ_Demo", ".EXE", 1},
        {"/srv/TvQ_dEmO", "/srv/TvQ_dEmO", "", 1},
        {"tvq_demo.exe", "tvq_demo", ".exe", 1},
        {"/tmp/tvq_demo.bin", "/tmp/tvq_demo", ".bin", 1},
        // names that merely contain it, or a folder named so, are not
        {"/a/tvq_demo2", "/a/tvq_demo2", "", 0},
        {"/a/my_tvq_demo", "/a/my_tvq_demo", "", 0},
        {"/a/tvq_demo2.exe", "/a/tvq_demo2", ".exe", 0},
        {"/a/my_tvq_demo.exe", "/a/my_tvq_demo", ".exe", 0},
        {"/tvq_demo/jukebox", "/tvq_demo/jukebox", "", 0},
        {"/tvq_demo/jukebox.exe", "/tvq_demo/jukebox", ".exe", 0},
        // a dot in the folder is no extension of the file
        {"/opt/dir.a/b", "/opt/dir.a/b", "", 0},
        {"/opt/v1.0/abcd", "/opt/v1.0/abcd", "", 0},
        {"/opt/abc/a.exe", "/opt/abc/a", ".exe", 0},
        // odd paths
        {"", "", "", 0},
        {"/", "/", "", 0},
        {"/opt/dravelin/", "/opt/dravelin/", "", 0},
        {"/opt/x/.exe", "/opt/x/.exe", "", 0},
        {".exe", ".exe", "", 0},
        {"abc", "abc", "", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        DEBUG = 0;
        pf->module_path = c.path;
        GETPROGNAME();
        EXPECT_EQ(PROGNAME, c.name);
        EXPECT_EQ(core::prog_ext, c.ext);
        EXPECT_EQ(DEBUG, c.debug);
        EXPECT_EQ(core::prog_file(), c.path) << "the container must be read from the program file itself";
    }
}

}  // namespace
