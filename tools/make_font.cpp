// SPDX-License-Identifier: GPL-2.0-or-later
// Turns a Linux console font (PSF1 or PSF2, plain or gzip-compressed) into a
// C++ source that builds the same font into the program, so that the
// program's own boxes never read a font file at run time.
//
// Usage: make_font FONT.psf.gz OUTPUT.cpp
#include <cstdio>
#include <string>

#include "platform/formats/psf.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font FONT.psf.gz OUTPUT.cpp\n");
        return 2;
    }
    const PsfFont font = psf::load(argv[1]);
    if (!font.ok()) {
        std::fprintf(stderr, "make_font: %s is not a readable console font\n", argv[1]);
        return 1;
    }
    const std::string out_path = argv[2], tmp_path = out_path + ".tmp";
    std::FILE* out = std::fopen(tmp_path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "make_font: cannot write %s\n", tmp_path.c_str());
        return 1;
    }
    std::fprintf(out, "// Made by tools/make_font from %s; do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"platform/formats/psf.h\"\n\nnamespace {\n\n");
    std::fprintf(out, "const unsigned char kGlyphs[%zu][%zu] = {\n", font.glyphs.size(), font.glyphs[0].size());
    for (const auto& g : font.glyphs) {
        std::fprintf(out, "    {");
        for (size_t i = 0; i < g.size(); ++i) std::fprintf(out, "%s0x%02X", i ? "," : "", g[i]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "const unsigned kUnicode[%zu][2] = {\n", font.unicode.size() + 1);
    for (const auto& [cp, g] : font.unicode) std::fprintf(out, "    {0x%04X, %d},\n", cp, g);
    std::fprintf(out, "    {0, 0},  // end\n};\n\n}  // namespace\n\n");
    std::fprintf(out,
                 "const PsfFont& psf::builtin_font() {\n"
                 "    static const PsfFont font = [] {\n"
                 "        PsfFont f;\n"
                 "        f.width = %d;\n"
                 "        f.height = %d;\n"
                 "        f.bytes_per_row = %d;\n"
                 "        for (const auto& g : kGlyphs) f.glyphs.emplace_back(g, g + sizeof g);\n"
                 "        for (size_t i = 0; i + 1 < sizeof kUnicode / sizeof kUnicode[0]; ++i)\n"
                 "            f.unicode[kUnicode[i][0]] = static_cast<int32_t>(kUnicode[i][1]);\n"
                 "        return f;\n"
                 "    }();\n"
                 "    return font;\n"
                 "}\n",
                 font.width, font.height, font.bytes_per_row);
    if (std::fclose(out) != 0 || std::rename(tmp_path.c_str(), out_path.c_str()) != 0) {
        std::fprintf(stderr, "make_font: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
