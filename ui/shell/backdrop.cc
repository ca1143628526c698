/*
 * Turns a page snapshot into a small, blurred and muted picture. makeBackdrop draws the snapshot
 * into a half-size surface, and the other functions then work in place on that surface's raw
 * pixels, first the blur and then the colour matrix. The blur runs three box passes, each along
 * the rows and then down the columns, with one scratch buffer reused throughout. Cairo has to be
 * flushed before the pixels are touched and told afterwards that they changed.
 */
#include "ui/shell/backdrop.h"

#include <algorithm>
#include <cmath>

namespace tamrik::ui {
namespace {

// One box pass along a line of `count` pixels `step` bytes apart, every channel, edges clamped.
void boxLine(std::uint8_t* line, int count, int step, int radius, std::vector<std::uint8_t>& scratch) {
  // The averages are read from this copy because the line is overwritten on the way; reading
  // `line` itself would feed finished pixels back into the sum.
  scratch.resize(static_cast<std::size_t>(count) * 4);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) scratch[static_cast<std::size_t>(i) * 4 + c] = line[i * step + c];
  }
  const int width = 2 * radius + 1;
  auto at = [&](int i, int c) { return scratch[static_cast<std::size_t>(std::clamp(i, 0, count - 1)) * 4 + c]; };
  for (int c = 0; c < 4; ++c) {
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i, c);
    for (int i = 0; i < count; ++i) {
      // Adding half the width rounds to the nearest value, and a uniform line stays as it is: 120
      // with width 7 gives (840 + 3) / 7 = 120.
      line[i * step + c] = static_cast<std::uint8_t>((sum + width / 2) / width);
      sum += at(i + radius + 1, c) - at(i - radius, c);
    }
  }
}

}  // namespace

// For sigma 7 and 3 passes the ideal is sqrt(197), about 14.04, so lower is 13 and upper 15; m is
// 84 / 56 = 1.5, which rounds to 2, and the widths are 13, 13, 15.
std::vector<int> boxWidthsForGaussian(double sigma, int passes) {
  // The ideal width w of n equal boxes has n (w² − 1) / 12 = sigma²; mix the two odd widths around it.
  const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  // An even width has no centre pixel and would shift the picture, so 14 becomes 13.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                   (-4.0 * lower - 4.0);
  const int lowerCount = static_cast<int>(std::lround(m));
  std::vector<int> widths;
  for (int i = 0; i < passes; ++i) widths.push_back(i < lowerCount ? lower : upper);
  return widths;
}

void gaussianBlur(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
  if (sigma <= 0 || width <= 0 || height <= 0) return;
  std::vector<std::uint8_t> scratch;
  for (int boxWidth : boxWidthsForGaussian(sigma, 3)) {
    const int radius = boxWidth / 2;
    // A very small sigma yields boxes of width 1, which would change nothing.
    if (radius <= 0) continue;
    for (int y = 0; y < height; ++y) boxLine(pixels + static_cast<std::ptrdiff_t>(y) * stride, width, 4, radius, scratch);
    for (int x = 0; x < width; ++x) boxLine(pixels + x * 4, height, stride, radius, scratch);
  }
}

const ColourMatrix& backdropColourMatrix() {
  // Saturation 0.8 with the Rec. 709 luminance weights (as feColorMatrix type="saturate"), times 0.92.
  static const ColourMatrix matrix = [] {
    constexpr double s = 0.8, dim = 0.92;
    constexpr double r = 0.2126, g = 0.7152, b = 0.0722;
    ColourMatrix m = {
        r + (1 - r) * s, g - g * s,       b - b * s,       0, 0,
        r - r * s,       g + (1 - g) * s, b - b * s,       0, 0,
        r - r * s,       g - g * s,       b + (1 - b) * s, 0, 0,
        0,               0,               0,               1, 0,
    };
    // Only the 3 × 3 colour block is dimmed, so opacity passes through unchanged. Each colour row
    // summed to 1 before, so a grey of 128 becomes 128 × 0.92, about 118, in all three channels.
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) m[row * 5 + column] *= dim;
    }
    return m;
  }();
  return matrix;
}

void applyColourMatrix(std::uint8_t* pixels, int width, int height, int stride, const ColourMatrix& m) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const double a = ((p >> 24) & 0xFF) / 255.0;
      // A fully transparent pixel has no colour to recover, and the next line would divide by
      // zero.
      if (a == 0) continue;
      const double in[4] = {((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
      double out[4];
      for (int i = 0; i < 4; ++i) {
        out[i] = m[i * 5 + 0] * in[0] + m[i * 5 + 1] * in[1] + m[i * 5 + 2] * in[2] + m[i * 5 + 3] * in[3] + m[i * 5 + 4];
        out[i] = std::clamp(out[i], 0.0, 1.0);
      }
      // Premultiplies again with the new alpha. As the values are clamped to 1, no channel can
      // exceed alpha, which ARGB32 requires. Opaque red 0xFFFF0000 comes out of the backdrop
      // matrix as 0xFFC60A0A.
      auto channel = [&](double value) { return static_cast<std::uint32_t>(std::lround(value * out[3] * 255.0)); };
      row[x] = (static_cast<std::uint32_t>(std::lround(out[3] * 255.0)) << 24) | (channel(out[0]) << 16) |
               (channel(out[1]) << 8) | channel(out[2]);
    }
  }
}

cairo_surface_t* makeBackdrop(cairo_surface_t* snapshot, double sigma) {
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(snapshot, &scaleX, &scaleY);
  const int fullWidth = cairo_image_surface_get_width(snapshot);
  const int fullHeight = cairo_image_surface_get_height(snapshot);
  // Halving rounds down, so 101 pixels become 50; a one-pixel side stays 1 instead of vanishing.
  const int width = std::max(1, fullWidth / 2), height = std::max(1, fullHeight / 2);
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, static_cast<double>(width) / fullWidth, static_cast<double>(height) / fullHeight);
  cairo_surface_set_device_scale(snapshot, 1, 1);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_surface_set_device_scale(snapshot, scaleX, scaleY);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(small);
  std::uint8_t* data = cairo_image_surface_get_data(small);
  const int stride = cairo_image_surface_get_stride(small);
  // Logical sigma times the device scale gives snapshot pixels, and half of that fits the small
  // surface: 7 becomes 3.5 at scale 1 and 7 at scale 2.
  gaussianBlur(data, width, height, stride, sigma * scaleX / 2.0);
  applyColourMatrix(data, width, height, stride, backdropColourMatrix());
  cairo_surface_mark_dirty(small);
  return small;
}

}  // namespace tamrik::ui
