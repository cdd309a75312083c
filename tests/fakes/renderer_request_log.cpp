// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "renderer_request_log.h"

#include <vector>

// Logs renderer requests in the order they finish, for tests to count, read back and clear.
extern "C" SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags);

namespace {

std::vector<RendererRequest>& requests()
{
    static std::vector<RendererRequest> log;
    return log;
}

}  // namespace

extern "C" SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags)
{
    // SDL is called first because the record includes its result; a refused request is logged too,
    // with a null result.
    SDL_Renderer* result = __real_SDL_CreateRenderer(window, index, flags);
    requests().push_back(RendererRequest{window, index, flags, result});
    return result;
}

int rendererRequestCount()
{
    return static_cast<int>(requests().size());
}

RendererRequest lastRendererRequest()
{
    // Index 0 and flags 0 could also come from a real request, so only rendererRequestCount tells
    // an empty log apart.
    return requests().empty() ? RendererRequest{nullptr, 0, 0, nullptr} : requests().back();
}

void forgetRendererRequests()
{
    requests().clear();
}
