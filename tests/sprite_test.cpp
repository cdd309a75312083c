// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "sprite.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Checks that a sprite gives back its position and texture handle exactly as it was given them,
// starts on the 24 by 24 cell at the origin, and leaves the texture usable when one of its copies
// is destroyed. The fixture gives each test a texture from a software renderer that draws into a
// memory surface. The first test compares positions by bit pattern, the second by value.
bool sameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

constexpr SDL_Rect kTopLeftCell{0, 0, 24, 24};

// The bits of a float, so that -0.0 and 0.0 differ and any NaN equals
// itself.
std::uint32_t bitsOf(float value)
{
    static_assert(sizeof(value) == sizeof(std::uint32_t));
    std::uint32_t bits = 0;
    // Copying the bytes is the defined way to read a float's representation; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A real texture, so that the handle a sprite gives back can be used.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each step needs the one before it, and a failed assertion here skips the test body but
        // not TearDown.
        target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA8888);
        ASSERT_NE(target, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STATIC, 48, 48);
        ASSERT_NE(texture, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        // Destroying the renderer also frees its textures, so the texture needs no call of its
        // own. The surface goes last because the renderer draws into it.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }

    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

TEST_F(SpriteTest, KeepsPositionAndTextureUnchangedAndShowsTheTopLeftCell)
{
    // 2.7 and -1.3 would show rounding, 1e30 would show clamping, and -0.0 would show a lost sign,
    // which a plain == would miss.
    const Vec2f positions[] = {{0.0f, 100.0f}, {216.0f, 100.0f}, {2.7f, -1.3f}, {-0.0f, 1e30f}};
    for (SDL_Texture* handle : {texture, static_cast<SDL_Texture*>(nullptr)}) {
        for (const Vec2f& position : positions) {
            const Sprite sprite(position, handle);
            // Bit for bit: neither rounded, clamped nor normalised.
            const Vec2f kept = sprite.getPosition();
            EXPECT_EQ(bitsOf(kept.x), bitsOf(position.x)) << position.x;
            EXPECT_EQ(bitsOf(kept.y), bitsOf(position.y)) << position.y;
            EXPECT_TRUE(sameRect(sprite.getFrame(), kTopLeftCell));
            EXPECT_EQ(sprite.getTexture(), handle);
        }
    }
}

TEST_F(SpriteTest, CopiesShareTheTextureAndLeaveItUsable)
{
    std::optional<Sprite> original(Sprite(Vec2f{2.7f, -1.3f}, texture));
    const Sprite copy = *original;
    // Destroys the first sprite while its copy lives on, so the query below uses the texture after
    // one owner of the handle is gone.
    original.reset();

    EXPECT_EQ(copy.getTexture(), texture);
    EXPECT_EQ(copy.getPosition().x, 2.7f);
    EXPECT_EQ(copy.getPosition().y, -1.3f);
    EXPECT_TRUE(sameRect(copy.getFrame(), kTopLeftCell));
    int width = 0;
    EXPECT_EQ(SDL_QueryTexture(copy.getTexture(), nullptr, nullptr, &width, nullptr), 0) << SDL_GetError();
    EXPECT_EQ(width, 48);
}

}  // namespace
