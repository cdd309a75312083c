// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Tilebloom's scene in SFML 2.5, for the start-up and frame-rate
// comparisons: a 1280x720 window titled "Tilebloom" that cannot be resized,
// the tile image as a texture, ten 24x24 tiles enlarged four times in a row
// at y = 400 on a black background, drawn frame after frame with vsync off.
// A start-up run (TILEBLOOM_FIRST_PRESENT_LOG set) ends at the return of the
// first display(); otherwise every display() is counted by the frame meter.

#include <SFML/Graphics.hpp>

#include <cstdlib>

#include "first_present.h"
#include "frame_meter.h"

int main()
{
    sf::RenderWindow window(sf::VideoMode(1280, 720), "Tilebloom", sf::Style::Titlebar | sf::Style::Close);
    window.setVerticalSyncEnabled(false);
    sf::Texture texture;
    texture.loadFromFile("res/gfx/grassblock.png");
    const bool startUpRun = std::getenv("TILEBLOOM_FIRST_PRESENT_LOG") != nullptr;

    sf::Sprite sprite(texture, sf::IntRect(0, 0, 24, 24));
    sprite.setScale(4.0f, 4.0f);
    while (window.isOpen()) {
        sf::Event event;
        while (window.pollEvent(event)) {
            if (event.type == sf::Event::Closed) {
                window.close();
            }
        }
        window.clear(sf::Color::Black);
        for (int i = 0; i < 10; ++i) {
            sprite.setPosition(96.0f * static_cast<float>(i), 400.0f);
            window.draw(sprite);
        }
        window.display();
        if (startUpRun) {
            endAtFirstPresent();
        }
        presented();
    }
    return 0;
}
