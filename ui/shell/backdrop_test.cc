#include "ui/shell/backdrop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamrik::ui {
namespace {

TEST(BackdropTest, BoxWidthsAreOddAndMatchTheGaussianVariance) {
  for (double sigma : {2.0, 3.5, 7.0, 14.0}) {
    const auto widths = boxWidthsForGaussian(sigma, 3);
    ASSERT_EQ(widths.size(), 3u);
    double variance = 0;
    for (int w : widths) {
      EXPECT_EQ(w % 2, 1) << sigma;
      variance += (w * w - 1) / 12.0;
    }
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.25) << sigma;
  }
}

struct Image {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
  std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// A hard edge blurred by a Gaussian follows the normal distribution: half at the edge, 15.9 % one
// sigma past it, 2.3 % two sigmas past it.
TEST(BackdropTest, BlurOfAnEdgeFollowsTheNormalDistribution) {
  Image image(120, 9);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < 60; ++x) std::fill_n(image.at(x, y), 4, 255);
  }
  gaussianBlur(image.pixels.data(), image.width, image.height, image.width * 4, 7.0);
  const struct {
    int x;
    double fraction;
  } profile[] = {{0, 1.0}, {53, 0.841}, {60, 0.5}, {66, 0.159}, {73, 0.023}, {119, 0.0}};
  for (const auto& point : profile) {
    for (int channel = 0; channel < 4; ++channel) {
      // The edge lies between pixels 59 and 60, so pixel x sits at x − 59.5.
      EXPECT_NEAR(image.at(point.x, 4)[channel], 255 * point.fraction, 9) << "x=" << point.x;
    }
  }
}

TEST(BackdropTest, BlurKeepsAUniformImageAsItIs) {
  Image image(40, 30);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.at(x, y)[0] = 10, image.at(x, y)[1] = 120, image.at(x, y)[2] = 200, image.at(x, y)[3] = 255;
    }
  }
  const auto before = image.pixels;
  gaussianBlur(image.pixels.data(), image.width, image.height, image.width * 4, 7.0);
  EXPECT_EQ(image.pixels, before);
}

TEST(BackdropTest, ColourMatrixDesaturatesColoursAndKeepsGreysGrey) {
  // Premultiplied ARGB32 words, opaque.
  std::uint32_t pixels[2] = {0xFF808080u, 0xFFFF0000u};
  applyColourMatrix(reinterpret_cast<std::uint8_t*>(pixels), 2, 1, 8, backdropColourMatrix());
  auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  EXPECT_EQ(channel(pixels[0], 16), channel(pixels[0], 8));
  EXPECT_EQ(channel(pixels[0], 8), channel(pixels[0], 0));
  EXPECT_LT(channel(pixels[0], 16), 0x80);  // dimmed
  EXPECT_EQ(channel(pixels[0], 24), 0xFF);
  EXPECT_LT(channel(pixels[1], 16), 0xFF);  // red loses some strength to the other channels
  EXPECT_GT(channel(pixels[1], 8), 0);
  EXPECT_GT(channel(pixels[1], 16), 3 * channel(pixels[1], 8));
}

}  // namespace
}  // namespace tamrik::ui
