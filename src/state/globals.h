// SPDX-License-Identifier: GPL-2.0-or-later
// Program-wide state of the Dravelin Jukebox.
//
// Every variable and array of the program lives here, created once and kept to
// the end. The names are the program's own. Where the design gives one name to
// both a procedure and a variable (the listing flag, the batch list, the
// description number), the variable carries a suffix, since C++ cannot hold
// both under one name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/surface.h"

// Run mode, fixed when the program is built: 0 normal, 1 packaging, 2 listing.
extern const int32_t MAKETYPE;

// Author settings shown or opened by the credits box (set at build time).
namespace core {
extern const char* const author_name;
extern const char* const author_contact;
extern const char* const author_closing;
extern const char* const author_web;
}  // namespace core

// The file the internal file container is read from and written to.
namespace core {
std::string prog_file();
}  // namespace core

// --- start-up (program file, run flags, sizes)
extern std::string PROGNAME;  // program file without its extension
namespace core {
extern std::string prog_ext;
}  // namespace core
extern int32_t DEBUG;          // 1 in a development run ("tvq_demo")
extern int32_t MAXDC;          // highest surface index
extern int32_t OKMOUSECURSOR;  // 1: the frame tick draws the pointer
extern int32_t MAXX, MAXY;     // 640 by 480

// --- surfaces
constexpr int kMaxSurfaces = 4;
extern int32_t NEWDC[kMaxSurfaces], BMPDC[kMaxSurfaces], OLDDC[kMaxSurfaces];

// --- sparkles and saved regions
extern int16_t SPARK_X[256], SPARK_Y[256], SPARK_S[256];
extern uint8_t SPARK_C[256];
extern IMAGE I_SPARK[36];
extern IMAGE I_MOUSE[2];
extern int16_t REG_H[512], REG_V[512];
extern IMAGE I_REG[512];
extern int32_t REGIONNO;
extern int32_t SPARK_TIMER;

// --- block-font renderer and colour tiles
extern IMAGE I_TR[128];
extern IMAGE I_TRCOLOR[10];
extern uint8_t SPEEDTR16[40][30][2];
extern IMAGE I_SPEEDTR16[40][30];
extern int32_t TRCOLOR;

// --- selectable-item table
extern int32_t SELNO;
extern uint8_t SEL_X[256], SEL_Y[256], SEL_TYPE[256];
extern uint8_t SEL_B[256], SEL_LB[256], SEL_O[256], SEL_LO[256];
extern std::string SEL_NAME[256];
extern std::string SEL_DESC[256];
namespace core {
extern int32_t sel_desc_no;
}  // namespace core
// 1 from the frame that took a press of the desktop's media controls until
// a key is next waited for: the frames that carry the press out do not wait
// while the window is minimised, where the press may come from.
namespace core {
extern int32_t media_press;
}
extern int32_t SEL_LDESC;
extern int32_t SEL_DESCX, SEL_DESCY, SEL_DESCL;

// --- keys, mouse and frame
extern std::string K;
extern int32_t M_X, M_Y, M_K, M_KO, OM_X, OM_Y;
extern int32_t ASKFLAG;
extern int32_t LASTHILITE;
extern int32_t TT;

// --- main command loop
extern int32_t N;
extern int32_t MIDIPLAYING;
extern int32_t DIDSHUFFLE;
extern int32_t GOODBYE;

// --- playlist
extern int32_t ORDER[35];
extern int32_t PLAYED[35];
extern int32_t SONG, LASTSONG;

// --- internal file store
namespace core {
extern int32_t listing_internal;
}  // namespace core
namespace core {
extern std::string batchzip_list;
}  // namespace core

// --- random source: 32-bit linear congruential generator
namespace core {
extern uint32_t rnd_state;
}
namespace core {
void rnd_seed(uint32_t seed);
int32_t rnd(int32_t n);  // 0 .. n-1
}  // namespace core

// Gives every program-wide value its starting value: called once at program
// entry, and between test cases.
namespace core {
void reset_globals();
}  // namespace core
