// The playlist and its two files, playlist.dat and playname.dat.
#pragma once

#include <string>

void MAKEPLAYLIST();      // creates both files with defaults if either is missing
void DEFAULTPLAYLIST();   // writes both files with the default contents
void READPLAYLIST();
void WRITEPLAYLIST();
void RESETPLAYLIST();
void SHUFFLEPLAYLIST();
std::string DEFAULTNAME();
