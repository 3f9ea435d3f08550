// SPDX-License-Identifier: GPL-2.0-or-later
// The store's own ZIP reader and writer: archives of ours against Info-ZIP's
// zip and unzip, and damaged archives that must come to the right refusal
// without leaving an output file.
#include "store/zipfile.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/files_system.h"
#include "store/store_test.h"
#include "support/system.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

int shell(const std::string& cmd) { return testsys::exit_code(std::system(cmd.c_str())); }

uint32_t get32(const std::string& z, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(z[at + i]);
    return v;
}
void set16(std::string& z, size_t at, uint32_t v) {
    z[at] = static_cast<char>(v & 0xFF);
    z[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void set32(std::string& z, size_t at, uint32_t v) {
    set16(z, at, v & 0xFFFF);
    set16(z, at + 2, v >> 16);
}

// Where the fields of a one-member archive without comment stand.
struct Layout {
    size_t end, central;
    explicit Layout(const std::string& z) : end(z.size() - 22), central(get32(z, z.size() - 22 + 16)) {}
};

class ZipFileTest : public StoreTest {
protected:
    std::string archive_of(const std::string& member, const std::string& data) {
        std::string z;
        EXPECT_TRUE(zipfile::make_archive(member, data, z));
        return z;
    }
    // unzips a.zip into out.bin; a failure must leave nothing but a.zip
    UnzipResult unzip_leaving_nothing_on_failure() {
        const UnzipResult r = zipfile::unzip("a.zip", "out.bin");
        if (r != UnzipResult::Ok) {
            EXPECT_FALSE(exists("out.bin"));
        }
        return r;
    }
};

TEST_F(ZipFileTest, OurArchivesComeBackAndPassInfoZip) {
    SKIP_ON_WINDOWS("Info-ZIP's zip and unzip");
    std::string pattern;
    while (pattern.size() < (4u << 20)) pattern += "MThd MTrk note on, note off; ";
    struct Case {
        const char* what;
        std::string data;
        size_t max_archive;  // deflate must really have packed it
    };
    const std::vector<Case> cases = {{"empty", "", 200},
                                     {"small", "one small song", 200},
                                     {"1 MiB random", noise(1 << 20, 7), (1u << 20) + 1000},
                                     {"4 MiB repetitive", pattern, 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string z = archive_of("SONG.MID", c.data);
        EXPECT_LE(z.size(), c.max_archive);
        write_file("a.zip", z);
        EXPECT_EQ(shell("unzip -tqq a.zip"), 0);
        EXPECT_EQ(shell("unzip -Z1 a.zip > names.txt"), 0);
        EXPECT_EQ(read_file("names.txt"), "SONG.MID\n");
        ASSERT_EQ(shell("unzip -qp a.zip > by-unzip.bin"), 0);
        EXPECT_TRUE(read_file("by-unzip.bin") == c.data);
        ASSERT_EQ(zipfile::unzip("a.zip", "out.bin"), UnzipResult::Ok);
        EXPECT_TRUE(read_file("out.bin") == c.data);
        // the same input makes the same archive: the time is fixed
        EXPECT_TRUE(archive_of("SONG.MID", c.data) == z);
        for (const char* f : {"a.zip", "names.txt", "by-unzip.bin", "out.bin"}) fs::remove(f);
    }
}

TEST_F(ZipFileTest, ArchivesOfInfoZipAreRead) {
    SKIP_ON_WINDOWS("Info-ZIP's zip and unzip");
    const std::string random = noise(70000, 3), text = std::string(50000, 'a') + noise(300, 4);
    write_file("R.MID", random);
    write_file("T.MID", text);
    write_file("E.MID", "");
    struct Case {
        const char* command;  // makes a.zip
        std::string data;
    };
    const std::vector<Case> cases = {
        {"zip -q -9 a.zip T.MID", text},
        {"zip -q -0 a.zip R.MID", random},  // stored
        {"zip -q a.zip E.MID", ""},         // an empty file is stored
        {"zip -q -9 a.zip R.MID", random},
        {"zip -q a.zip T.MID && echo a comment for the archive | zip -qz a.zip", text},
        {"zip -q - T.MID | cat > a.zip", text},       // to a pipe: CRC and sizes after the data
        {"zip -q a.zip - < T.MID", text},             // from a pipe: 64-bit local sizes
        {"zip -q - - < R.MID | cat > a.zip", random}  // both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(shell(c.command), 0);
        ASSERT_EQ(zipfile::unzip("a.zip", "out.bin"), UnzipResult::Ok);
        EXPECT_TRUE(read_file("out.bin") == c.data);
        fs::remove("a.zip");
        fs::remove("out.bin");
    }
}

TEST_F(ZipFileTest, TruncatedArchivesAreRefusedAtEveryLength) {
    const std::string z = archive_of("SMALL.MID", noise(200, 5) + std::string(300, 's'));
    for (size_t len = 0; len < z.size(); len += 3) {
        SCOPED_TRACE(len);
        write_file("a.zip", z.substr(0, len));
        EXPECT_EQ(unzip_leaving_nothing_on_failure(), UnzipResult::BadArchive);
    }
    write_file("a.zip", z);
    EXPECT_EQ(unzip_leaving_nothing_on_failure(), UnzipResult::Ok);
}

TEST_F(ZipFileTest, DamagedArchivesAreRefusedAndLeaveNoOutput) {
    const std::string data = noise(2000, 6) + std::string(3000, 'd');
    const std::string good = archive_of("SMALL.MID", data);
    const Layout at(good);
    // a change to both the local header (offset 0) and the central directory
    const auto both32 = [&](size_t field, uint32_t v) {
        return [=](std::string& z) {
            set32(z, field, v);
            set32(z, at.central + field + 2, v);
        };
    };
    const auto both16 = [&](size_t field, uint32_t v) {
        return [=](std::string& z) {
            set16(z, field, v);
            set16(z, at.central + field + 2, v);
        };
    };
    const uint32_t crc = get32(good, 14), packed = get32(good, 18), size = get32(good, 22);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        UnzipResult result;
    };
    const std::vector<Case> cases = {
        {"not an archive", [](std::string& z) { z = "this is not a zip archive at all, only some text"; },
         UnzipResult::BadArchive},
        {"bad CRC", both32(14, crc ^ 1), UnzipResult::BadArchive},
        {"a data byte changed", [](std::string& z) { z[60] ^= 0x20; }, UnzipResult::BadArchive},
        {"size one more", both32(22, size + 1), UnzipResult::BadArchive},
        {"size one less", both32(22, size - 1), UnzipResult::BadArchive},
        {"packed size one less", both32(18, packed - 1), UnzipResult::BadArchive},
        {"packed size reaching into the directory", both32(18, packed + 1), UnzipResult::BadArchive},
        {"a byte after the deflate stream",
         [&](std::string& z) {
             z.insert(at.central, 1, 'x');
             set32(z, 18, packed + 1);
             set32(z, at.central + 1 + 20, packed + 1);
             set32(z, at.end + 1 + 16, static_cast<uint32_t>(at.central) + 1);
         },
         UnzipResult::BadArchive},
        {"central packed size differs from the local one",
         [&](std::string& z) { set32(z, at.central + 20, packed - 1); }, UnzipResult::BadArchive},
        {"central size differs from the local one", [&](std::string& z) { set32(z, at.central + 24, size + 1); },
         UnzipResult::BadArchive},
        {"encrypted", both16(6, 0x0003), UnzipResult::BadArchive},
        {"only the local header says encrypted", [](std::string& z) { set16(z, 6, 0x0003); }, UnzipResult::BadArchive},
        {"only the directory says encrypted", [&](std::string& z) { set16(z, at.central + 8, 0x0003); },
         UnzipResult::BadArchive},
        {"bzip2 method", both16(8, 12), UnzipResult::BadArchive},
        {"stored, but the sizes differ", both16(8, 0), UnzipResult::BadArchive},
        {"end record counts two members",
         [&](std::string& z) {
             set16(z, at.end + 8, 2);
             set16(z, at.end + 10, 2);
         },
         UnzipResult::BadArchive},
        {"second disk", [&](std::string& z) { set16(z, at.end + 4, 1); }, UnzipResult::BadArchive},
        {"64-bit member count",
         [&](std::string& z) {
             set16(z, at.end + 8, 0xFFFF);
             set16(z, at.end + 10, 0xFFFF);
         },
         UnzipResult::BadArchive},
        {"64-bit directory offset", [&](std::string& z) { set32(z, at.end + 16, 0xFFFFFFFF); },
         UnzipResult::BadArchive},
        {"64-bit sizes only", both32(22, 0xFFFFFFFF), UnzipResult::BadArchive},
        {"directory offset wrong", [&](std::string& z) { set32(z, at.end + 16, at.central + 1); },
         UnzipResult::BadArchive},
        {"bytes after the end record", [](std::string& z) { z += "trailing"; }, UnzipResult::BadArchive},
        {"declared size over the limit", both32(22, static_cast<uint32_t>(kUnzipLimit) + 1), UnzipResult::TooLarge},
        {"comment with a false end record in it",
         [&](std::string& z) {
             const std::string comment = std::string("PK\5\6", 4) + std::string(30, '\1');
             set16(z, at.end + 20, static_cast<uint32_t>(comment.size()));
             z += comment;
         },
         UnzipResult::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string z = good;
        c.damage(z);
        write_file("a.zip", z);
        EXPECT_EQ(unzip_leaving_nothing_on_failure(), c.result);
        if (c.result == UnzipResult::Ok) {
            EXPECT_TRUE(read_file("out.bin") == data);
        }
        fs::remove("out.bin");
    }
}

TEST_F(ZipFileTest, RealEncryptedAndTwoMemberArchivesAreRefused) {
    SKIP_ON_WINDOWS("Info-ZIP's zip and unzip");
    write_file("A.MID", "first song");
    write_file("B.MID", "second song");
    for (const char* command : {"zip -q -P secret a.zip A.MID", "zip -q a.zip A.MID B.MID"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(shell(command), 0);
        EXPECT_EQ(unzip_leaving_nothing_on_failure(), UnzipResult::BadArchive);
        fs::remove("a.zip");
    }
    // two members behind an end record that counts one
    ASSERT_EQ(shell("zip -q a.zip A.MID B.MID"), 0);
    std::string z = read_file("a.zip");
    set16(z, z.size() - 22 + 8, 1);
    set16(z, z.size() - 22 + 10, 1);
    write_file("a.zip", z);
    EXPECT_EQ(unzip_leaving_nothing_on_failure(), UnzipResult::BadArchive);
}

TEST_F(ZipFileTest, AMemberNameWithAPathWritesOnlyTheOutput) {
    for (const char* name : {"../outside/EVIL.MID", "/tmp/EVIL.MID", "SUB/DIR/EVIL.MID"}) {
        SCOPED_TRACE(name);
        write_file("a.zip", archive_of(name, "evil song"));
        ASSERT_EQ(zipfile::unzip("a.zip", "out.bin"), UnzipResult::Ok);
        EXPECT_EQ(read_file("out.bin"), "evil song");
        EXPECT_EQ(listing(), (std::vector<std::string>{"a.zip", "out.bin"}));
        EXPECT_FALSE(fs::exists("../outside"));
        fs::remove("out.bin");
    }
}

TEST_F(ZipFileTest, AMemberLongerThanItsStatedSizeStopsThere) {
    // a bomb that claims to be small: 8 MiB of zeros stated as 1,000 bytes
    std::string z = archive_of("BOMB.MID", std::string(8 << 20, '\0'));
    const Layout at(z);
    set32(z, 22, 1000);
    set32(z, at.central + 24, 1000);
    write_file("a.zip", z);
    const files::Handle fd = files::open_read("a.zip");
    ASSERT_NE(fd, files::kNoHandle);
    zipfile::Member m;
    ASSERT_EQ(zipfile::find_member(fd, m), UnzipResult::Ok);
    const files::Handle out = files::create_fresh("out.bin");
    ASSERT_NE(out, files::kNoHandle);
    EXPECT_EQ(zipfile::copy_member(fd, m, out), UnzipResult::BadArchive);
    files::close_handle(out);
    files::close_handle(fd);
    EXPECT_LE(fs::file_size("out.bin"), 1000u);
    fs::remove("out.bin");
    EXPECT_EQ(unzip_leaving_nothing_on_failure(), UnzipResult::BadArchive);
}

TEST_F(ZipFileTest, NoArchiveAndOutputFailures) {
    EXPECT_EQ(zipfile::unzip("missing.zip", "out.bin"), UnzipResult::NoArchive);
    fs::create_directory("folder.zip");
    EXPECT_EQ(zipfile::unzip("folder.zip", "out.bin"), UnzipResult::NoArchive);

    write_file("a.zip", archive_of("A.MID", "song"));
    int err = 0;
    EXPECT_EQ(zipfile::unzip("a.zip", "nofolder/out.bin", &err), UnzipResult::WriteFailed);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.zip", "folder.zip"}));
}

TEST_F(ZipFileTest, AFifoIsNoArchiveAndIsNotWaitedFor) {
    SKIP_ON_WINDOWS("FIFOs");
    ASSERT_TRUE(testsys::make_fifo("fifo.zip"));
    EXPECT_EQ(zipfile::unzip("fifo.zip", "out.bin"), UnzipResult::NoArchive);  // and does not hang
    EXPECT_EQ(listing(), (std::vector<std::string>{"fifo.zip"}));
}

}  // namespace
