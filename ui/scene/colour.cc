/*
 * Writes a colour as text, each channel scaled from 0..1 to 0..255 and rounded, so 0.5 becomes
 * 128, or 80 in hex.
 */
#include "ui/scene/colour.h"

#include <cmath>
#include <cstdio>

namespace tamrik::scene {
namespace {

int byteOf(double channel) { return static_cast<int>(std::lround(channel * 255)); }

}  // namespace

std::string Colour::hex() const {
  // Seven characters and the terminating zero fill it exactly.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byteOf(red), byteOf(green), byteOf(blue));
  return buffer;
}

std::string Colour::css() const {
  if (opacity >= 1.0) return hex();
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.2f)", byteOf(red), byteOf(green), byteOf(blue), opacity);
  return buffer;
}

}  // namespace tamrik::scene
