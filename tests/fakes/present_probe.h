#pragma once

#include <functional>

// Linked with -Wl,--wrap=SDL_RenderPresent: every present is passed on to
// SDL, counted, and then handed to the hook with its number, from 1.
void onEveryPresent(std::function<void(int presented)> hook);
int presentCount();
