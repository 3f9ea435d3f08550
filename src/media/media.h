// Songs, sound effects and pictures, and the multimedia command layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void PLAYMID(std::string number);
void STOPMID();
void PLAYWAV(std::string name);
void LOADBMP(std::string name);

// Starts the audio output and loads the soundfont in the background.
void MEDIA_INIT();
// Closes the audio output.
void MEDIA_SHUTDOWN();

// The multimedia command interface: one command text in, the reply text out
// (at most 255 characters; empty on any failure).
std::string MCISEND(const std::string& command);
// Plays a wave file to its end (synchronous). For a file that cannot be
// played a short default sound is played instead.
void SNDPLAYSOUND(const std::string& file);
// Loads a picture file and draws it by copy at (0, 0) of the current drawing
// surface, clipped. False when the file cannot be read as a picture.
bool LOADPICTURE(const std::string& file);

// Every command sent is appended here while set (for the tests).
extern std::vector<std::string>* MCILOG;
