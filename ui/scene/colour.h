// Colour: the one colour value of every screen, the table scene and the theme palette alike.
#pragma once

#include <cstdint>
#include <string>

namespace tamrik::scene {

// Straight (not premultiplied) sRGB channels and an opacity, each 0..1, as Cairo takes them.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  // From #RRGGBB written as 0xRRGGBB, with an opacity.
  static constexpr Colour rgb(std::uint32_t value, double opacity = 1) {
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, opacity};
  }
  // "#RRGGBB", the channels rounded to 8 bits.
  std::string hex() const;
  // The CSS form: hex() when opaque, else "rgba(r,g,b,o)" with 8-bit channels and two decimals.
  std::string css() const;

  friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace tamrik::scene
