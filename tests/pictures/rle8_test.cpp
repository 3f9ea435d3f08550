// SPDX-License-Identifier: GPL-2.0-or-later
// The RLE8 writer of the asset tools: rows that stress the coding rules
// decode back exactly, through a reader that rejects every code the format
// forbids or the files must not contain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/bmp_rle8.h"
#include "bmp_reader.h"

namespace {

std::vector<uint8_t> repeat(uint8_t v, int n) { return std::vector<uint8_t>(n, v); }
std::vector<uint8_t> counting(int n, int start = 0) {
    std::vector<uint8_t> r;
    for (int i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>(start + i));
    return r;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

struct RowCase {
    const char* name;
    std::vector<uint8_t> row;
};

TEST(Rle8Writer, AwkwardRowsDecodeBackExactly) {
    const RowCase cases[] = {
        {"one pixel", {7}},
        {"one pixel of value 0", {0}},
        {"two different", {1, 2}},
        {"two equal", {9, 9}},
        {"three different", {1, 2, 3}},
        {"odd literal", {1, 2, 3, 4, 5}},
        {"even literal", {1, 2, 3, 4}},
        {"run of exactly 255", repeat(4, 255)},
        {"run of 256", repeat(4, 256)},
        {"run of 600", repeat(0, 600)},
        {"literal of 255", counting(255)},
        {"literal of 256", counting(256)},
        {"literal of 511", counting(511, 3)},
        {"lone value between runs", cat({repeat(1, 5), {2}, repeat(1, 5)})},
        {"pair between runs", cat({repeat(1, 5), {2, 3}, repeat(1, 5)})},
        {"literal then pair", cat({{1, 2, 3, 4}, {5, 5}, {6}})},
        {"literal ending in a run", cat({{8, 9, 10}, repeat(11, 300)})},
        {"literal broken by doubles", {1, 1, 2, 3, 3, 4, 5, 5, 6}},
        {"one odd value at the end of a long literal", cat({counting(254), {0, 0, 0}, {9}})},
        {"pair split by the 255 limit", cat({counting(254, 10), {3, 3}, {4}})},
        {"alternating, odd length", {1, 2, 1, 2, 1, 2, 1}},
        {"escape-like values", {0, 0, 0, 1, 0, 2, 0, 1}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.row.size());
        const std::vector<uint8_t> data = rle8::encode(c.row, w, 1);
        std::vector<uint8_t> out;
        ASSERT_EQ(decode_rle8(data, 0, data.size(), w, 1, out), "");
        EXPECT_EQ(out, c.row);
    }
}

TEST(Rle8Writer, RowsAreStoredBottomUpAndClosedByEndOfBitmap) {
    // three rows of one pixel: the first stored row is the picture's last
    const std::vector<uint8_t> px = {10, 20, 30};
    const std::vector<uint8_t> data = rle8::encode(px, 1, 3);
    const std::vector<uint8_t> expect = {1, 30, 0, 0, 1, 20, 0, 0, 1, 10, 0, 1};
    EXPECT_EQ(data, expect);
}

TEST(Rle8Writer, WholeFileReadsBackWithItsColourTable) {
    // a small picture with runs, literals and a row of one colour
    const int w = 7, h = 4;
    const std::vector<uint8_t> px = {0, 0, 0, 0, 1, 2, 0,  //
                                     2, 1, 2, 1, 2, 1, 2,  //
                                     1, 1, 1, 1, 1, 1, 1,  //
                                     0, 2, 2, 0, 0, 0, 1};
    const std::vector<rle8::Rgb> pal = {{0, 0, 0}, {255, 128, 1}, {3, 200, 250}};
    const std::vector<uint8_t> file = rle8::make_bmp(w, h, pal, px);
    Bmp bmp;
    ASSERT_EQ(parse_bmp(file, bmp), "");
    EXPECT_EQ(bmp.file_size, file.size());
    EXPECT_EQ(bmp.data_offset, 14u + 40u + 4u * 3u);
    EXPECT_EQ(bmp.image_size, file.size() - bmp.data_offset);
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.colours_used, 3u);
    EXPECT_EQ(bmp.palette, (std::vector<uint32_t>{0x000000, 0xFF8001, 0x03C8FA}));
    EXPECT_EQ(bmp.index, px);
}

TEST(Rle8Writer, ExactIndexingKeepsColoursAndRefusesTheTwoHundredFiftySeventh) {
    std::vector<rle8::Rgb> img;
    for (int i = 0; i < 256; ++i) img.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    img.push_back(img[5]);
    std::vector<rle8::Rgb> pal;
    std::vector<uint8_t> px;
    ASSERT_TRUE(rle8::index_exact(img, pal, px));
    ASSERT_EQ(pal.size(), 256u);
    for (size_t i = 0; i < img.size(); ++i) EXPECT_EQ(pal[px[i]], img[i]);
    img.push_back({1, 1, 1});  // one colour too many
    EXPECT_FALSE(rle8::index_exact(img, pal, px));
}

}  // namespace
