// The dialogs' backdrop: a snapshot of the page blurred with a Gaussian (sigma 7), passed through a
// fixed colour matrix and, when painted, darkened with black at 42 %. The blur is three box blurs
// whose widths match the Gaussian's variance, so it costs the same for any sigma.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tamrik::ui {

inline constexpr double kBackdropSigma = 7.0;
inline constexpr double kBackdropDarkening = 0.42;

// Widths (odd) of `passes` box blurs whose combined variance is closest to sigma².
std::vector<int> boxWidthsForGaussian(double sigma, int passes);

// Blurs 32-bit pixels (four 8-bit channels, premultiplied or not) in place, both directions, edges
// clamped. `stride` is in bytes.
void gaussianBlur(std::uint8_t* pixels, int width, int height, int stride, double sigma);

// A 4 × 5 colour matrix over (r, g, b, a, 1) on 0..1 values, row-major, as in SVG feColorMatrix.
using ColourMatrix = std::array<double, 20>;
// The backdrop's matrix: saturation lowered to 80 %, slightly dimmed.
const ColourMatrix& backdropColourMatrix();
// Applies `matrix` to premultiplied ARGB32 pixels in place (colour channels are un-premultiplied first).
void applyColourMatrix(std::uint8_t* pixels, int width, int height, int stride, const ColourMatrix& matrix);

// A new surface: `snapshot` (an image surface) blurred by `sigma` logical pixels and passed through
// the backdrop matrix. Works at half resolution (sigma halved), which looks the same and is 4× faster;
// paint it scaled up with a bilinear filter. The caller owns the result.
cairo_surface_t* makeBackdrop(cairo_surface_t* snapshot, double sigma = kBackdropSigma);

}  // namespace tamrik::ui
