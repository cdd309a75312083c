// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "copy_log.h"

#include <vector>

// Keeps one process-wide log of copy requests, which the wrapper appends to and the functions at
// the end count, read and empty.
extern "C" int __real_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                                     const SDL_Rect* destination);

namespace {

std::vector<CopyRequest>& copies()
{
    static std::vector<CopyRequest> log;
    return log;
}

// Stores the rectangle by value, since the caller's may be gone when the log is read. A null
// pointer, SDL's way of asking for the whole area, becomes nullopt.
std::optional<SDL_Rect> copyOf(const SDL_Rect* rect)
{
    return rect != nullptr ? std::optional<SDL_Rect>(*rect) : std::nullopt;
}

}  // namespace

extern "C" int __wrap_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                                     const SDL_Rect* destination)
{
    copies().push_back(CopyRequest{texture, copyOf(source), copyOf(destination)});
    return __real_SDL_RenderCopy(renderer, texture, source, destination);
}

int copyCount()
{
    return static_cast<int>(copies().size());
}

CopyRequest lastCopy()
{
    // back() on an empty vector is undefined, so an empty log gives a request of nulls.
    return copies().empty() ? CopyRequest{nullptr, std::nullopt, std::nullopt} : copies().back();
}

void forgetCopies()
{
    copies().clear();
}
