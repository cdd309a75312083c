// Tilebloom's scene in SFML 2.5, for the start-up comparison: a 1280x720
// window titled "Tilebloom" that cannot be resized, the tile image as a
// texture, ten 24x24 tiles enlarged four times in a row at y = 400 on a
// black background. The run ends at the return of the first display().

#include <SFML/Graphics.hpp>

#include "first_present.h"

int main()
{
    sf::RenderWindow window(sf::VideoMode(1280, 720), "Tilebloom", sf::Style::Titlebar | sf::Style::Close);
    sf::Texture texture;
    texture.loadFromFile("res/gfx/grassblock.png");

    sf::Sprite sprite(texture, sf::IntRect(0, 0, 24, 24));
    sprite.setScale(4.0f, 4.0f);
    window.clear(sf::Color::Black);
    for (int i = 0; i < 10; ++i) {
        sprite.setPosition(96.0f * static_cast<float>(i), 400.0f);
        window.draw(sprite);
    }
    window.display();
    endAtFirstPresent();
}
