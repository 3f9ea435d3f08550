// SPDX-License-Identifier: GPL-2.0-or-later
// FluidSynth as the song device loads it: at run time, by file name.
#include <gtest/gtest.h>

#include <string>

#include "platform/fluidsynth/fluid_library.h"

namespace {

TEST(FluidLibraryTest, TheBuildsLibraryLoadsWithEveryFunction) {
    fluid::Library lib;
    std::string error;
    ASSERT_TRUE(fluid::load(fluid::kLibraryFile, lib, error)) << error;
    // the table works: a settings object made and asked through it
    fluid_settings_t* s = lib.new_settings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lib.settings_setint(s, "synth.polyphony", 16), FLUID_OK);
    EXPECT_EQ(lib.settings_setint(s, "no.such.setting", 1), FLUID_FAILED);
    lib.delete_settings(s);
    EXPECT_NE(lib.player_get_current_tick, nullptr);
    EXPECT_NE(lib.delete_player, nullptr);
}

TEST(FluidLibraryTest, AFileThatIsNotFluidSynthLeavesTheTableEmptyAndSaysWhy) {
    struct Case {
        const char* file;
        const char* said;  // in the error
    } cases[] = {
        {"libdravelin-no-such-synthesiser.so.3", "libdravelin-no-such-synthesiser.so.3"},
        // a library that loads, without FluidSynth's functions
        {"libz.so.1", "libz.so.1 has no function new_fluid_settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fluid::Library lib;
        lib.synth_sfload = reinterpret_cast<decltype(lib.synth_sfload)>(&cases);  // a leftover from before
        std::string error;
        EXPECT_FALSE(fluid::load(c.file, lib, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(lib.synth_sfload, nullptr);
        EXPECT_EQ(lib.new_settings, nullptr);
    }
}

TEST(FluidLibraryTest, LoadOnceFillsTheSharedTableAndAnswersAlike) {
    std::string first, second;
    ASSERT_TRUE(fluid::load_once(first)) << first;
    EXPECT_TRUE(fluid::load_once(second));
    EXPECT_EQ(first, second);
    EXPECT_NE(fluid::fl.synth_write_s16, nullptr);
}

}  // namespace
