// SPDX-License-Identifier: GPL-2.0-or-later
// The container of the shipped program build/dravelin, read with the test's
// own reader and with the program's.
#include <cstdlib>
#include <filesystem>

#include "state/globals.h"
#include "store/store.h"
#include "store/store_test.h"
#include "support/system.h"
#include "text/text.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

const std::string kBuild = DRAVELIN_BUILD_DIR;
const std::string kShipped = kBuild + "/dravelin" DRAVELIN_EXE_SUFFIX;

std::vector<std::string> sources() {
    std::vector<std::string> s = {"pelmora.bmp", "shing.wav", "click.wav", "system.bmp"};
    for (int n = 1; n <= 35; ++n) s.push_back(std::to_string(n) + ".mid");
    return s;
}

std::string packed_name(const std::string& source) {
    return source.substr(0, source.size() - 2) + source.substr(source.size() - 1) + "z";
}

class ShippedTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(fs::exists(kShipped)) << kShipped << " is missing: build the target dravelin_package";
        PROGNAME = kShipped;
        core::prog_ext = "";
    }
};

TEST_F(ShippedTest, ContainerHoldsTheThirtyNineOneMemberDeflateArchivesInOrder) {
    std::vector<Entry> e;
    int64_t marker = 0;
    std::string why;
    ASSERT_TRUE(read_container(kShipped, e, marker, why)) << why;
    const auto src = sources();
    ASSERT_EQ(e.size(), src.size());
    // the executable image is the normal program, untouched
    const std::string bare = read_file(kBuild + "/dravelin-bare" DRAVELIN_EXE_SUFFIX);
    EXPECT_EQ(marker, static_cast<int64_t>(bare.size()));
    EXPECT_TRUE(read_file(kShipped).compare(0, bare.size(), bare) == 0);

    for (size_t i = 0; i < src.size(); ++i) {
        SCOPED_TRACE(src[i]);
        EXPECT_EQ(e[i].name, packed_name(src[i]));
        const std::string& z = e[i].archive;
        ASSERT_GT(z.size(), 52u);
        const auto u16 = [&](size_t at) {
            return static_cast<int>(static_cast<unsigned char>(z[at]) | static_cast<unsigned char>(z[at + 1]) << 8);
        };
        EXPECT_EQ(z.substr(0, 4), std::string("PK\3\4"));
        EXPECT_EQ(u16(8), 8);          // deflate
        EXPECT_EQ(u16(6) & 0x7, 0x2);  // maximum compression, not encrypted
        EXPECT_EQ(z.substr(30, static_cast<size_t>(u16(26))), text::ucase(src[i]));
        EXPECT_EQ(z.substr(z.size() - 22, 4), std::string("PK\5\6"));
        EXPECT_EQ(u16(z.size() - 22 + 10), 1);  // one member
        if (testsys::kWindows) continue;        // no Info-ZIP there; the Linux run tests the same archives
        write_file("t.zip", z);
        EXPECT_EQ(testsys::exit_code(std::system("unzip -tqq t.zip > unzip.log 2>&1")), 0) << read_file("unzip.log");
    }
}

TEST_F(ShippedTest, EveryAssetComesBackAsItWasMadeFromAnyFolder) {
    for (const auto& s : sources()) {
        SCOPED_TRACE(s);
        ASSERT_EQ(run([&] { UNZIP(packed_name(s)); }), kReturned) << testing::PrintToString(box_texts());
        EXPECT_EQ(unpacked_listing(), std::vector<std::string>{s});
        EXPECT_TRUE(read_file(unpacked(s)) == read_file(kBuild + "/assets/" + s));
        WIPE(s);
    }
    EXPECT_TRUE(unpacked_listing().empty());
    EXPECT_TRUE(listing().empty());
}

TEST_F(ShippedTest, ListingShowsTheNamesLastFirst) {
    EXPECT_EQ(run([] { LISTINTERNAL(); }), 0);
    std::vector<std::string> expected;
    for (const auto& s : sources()) expected.insert(expected.begin(), packed_name(s));
    EXPECT_EQ(pf->text_lines, expected);
    EXPECT_EQ(watch->waits_after, (std::vector<size_t>{10, 39}));
}

}  // namespace
