// The credits box as a window of its own under SDL.
#pragma once

#include <cstdint>
#include <string>

// Shows the modal credits box, centred and on top: one line per
// "|"-separated piece of text, one push button per "|"-separated label, the
// first one the default. Returns the 1-based number of the button pressed,
// or 0 when the box was left with Escape or could not be shown.
int32_t SDL_CREDITS_BOX(const std::string& text, const std::string& buttons);
