// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// Linked with -Wl,--wrap=SDL_DestroyRenderer -Wl,--wrap=SDL_DestroyTexture:
// counts the renderers and textures that the code under test asks SDL to
// destroy, then passes each call on unchanged. Calls that SDL makes inside
// its own library are not seen, only those of the code linked with the
// wrappers: what Tilebloom itself destroys.
int destroyedRendererCount();
int destroyedTextureCount();
void forgetDestroyCalls();
