#pragma once

// A position in world units. Drawing turns it into window pixels.
struct Vec2f {
    float x;
    float y;
};
