// SPDX-License-Identifier: GPL-2.0-or-later
// Program-wide state.
#include "state/globals.h"

// Defined without starting values: core::reset_globals gives every one its
// starting value, at program entry and before each test.
std::string PROGNAME;
std::string core::prog_ext;
int32_t DEBUG;
int32_t MAXDC;
int32_t OKMOUSECURSOR;
int32_t MAXX, MAXY;

int32_t NEWDC[kMaxSurfaces], BMPDC[kMaxSurfaces], OLDDC[kMaxSurfaces];

int16_t SPARK_X[256], SPARK_Y[256], SPARK_S[256];
uint8_t SPARK_C[256];
IMAGE I_SPARK[36];
IMAGE I_MOUSE[2];
int16_t REG_H[512], REG_V[512];
IMAGE I_REG[512];
int32_t REGIONNO;
int32_t SPARK_TIMER;

IMAGE I_TR[128];
IMAGE I_TRCOLOR[10];
uint8_t SPEEDTR16[40][30][2];
IMAGE I_SPEEDTR16[40][30];
int32_t TRCOLOR;

int32_t SELNO;
uint8_t SEL_X[256], SEL_Y[256], SEL_TYPE[256];
uint8_t SEL_B[256], SEL_LB[256], SEL_O[256], SEL_LO[256];
std::string SEL_NAME[256];
std::string SEL_DESC[256];
int32_t core::sel_desc_no;
int32_t SEL_LDESC;
int32_t SEL_DESCX, SEL_DESCY, SEL_DESCL;

std::string K;
int32_t M_X, M_Y, M_K, M_KO, OM_X, OM_Y;
int32_t ASKFLAG;
int32_t LASTHILITE;
int32_t TT;

int32_t N;
int32_t MIDIPLAYING;
int32_t DIDSHUFFLE;
int32_t GOODBYE;

int32_t ORDER[35];
int32_t PLAYED[35];
int32_t SONG, LASTSONG;

int32_t core::listing_internal;
std::string core::batchzip_list;

uint32_t core::rnd_state;

void core::rnd_seed(uint32_t seed) { core::rnd_state = seed; }

int32_t core::rnd(int32_t n) {
    core::rnd_state = core::rnd_state * 1103515245u + 12345u;
    const uint32_t hi = core::rnd_state >> 16;
    return static_cast<int32_t>((static_cast<uint32_t>(n) * hi) >> 16);
}

void core::reset_globals() {
    PROGNAME.clear();
    core::prog_ext.clear();
    DEBUG = 0;
    MAXDC = 0;
    OKMOUSECURSOR = 0;
    MAXX = 640;
    MAXY = 480;
    for (int i = 0; i < kMaxSurfaces; ++i) NEWDC[i] = BMPDC[i] = OLDDC[i] = 0;
    for (int i = 0; i < 256; ++i) {
        SPARK_X[i] = SPARK_Y[i] = SPARK_S[i] = 0;
        SPARK_C[i] = 0;
        SEL_X[i] = SEL_Y[i] = SEL_TYPE[i] = 0;
        SEL_B[i] = SEL_LB[i] = SEL_O[i] = SEL_LO[i] = 0;
        SEL_NAME[i].clear();
        SEL_DESC[i].clear();
    }
    for (auto& im : I_SPARK) im.clear();
    for (auto& im : I_MOUSE) im.clear();
    for (int i = 0; i < 512; ++i) {
        REG_H[i] = REG_V[i] = 0;
        I_REG[i].clear();
    }
    REGIONNO = 0;
    SPARK_TIMER = 0;
    for (auto& im : I_TR) im.clear();
    for (auto& im : I_TRCOLOR) im.clear();
    for (int c = 0; c < 40; ++c)
        for (int r = 0; r < 30; ++r) {
            SPEEDTR16[c][r][0] = SPEEDTR16[c][r][1] = 255;
            I_SPEEDTR16[c][r].clear();
        }
    TRCOLOR = 0;
    SELNO = 0;
    core::sel_desc_no = 0;
    SEL_LDESC = -1;
    SEL_DESCX = 24;
    SEL_DESCY = 18;
    SEL_DESCL = 14;
    K.clear();
    M_X = M_Y = M_K = M_KO = OM_X = OM_Y = 0;
    ASKFLAG = 0;
    LASTHILITE = 0;
    TT = 0;
    N = 0;
    MIDIPLAYING = 0;
    DIDSHUFFLE = 0;
    GOODBYE = 0;
    for (int i = 0; i < 35; ++i) ORDER[i] = PLAYED[i] = 0;
    SONG = LASTSONG = 0;
    core::listing_internal = 0;
    core::batchzip_list.clear();
    core::rnd_state = 1;
}

std::string core::prog_file() { return PROGNAME + core::prog_ext; }
