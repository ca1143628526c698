#include "ui/shell/curves.h"

#include <algorithm>
#include <cmath>

namespace tamrik::ui {
namespace {

double bezier(double a, double b, double s) {
  // One coordinate of the curve through 0, a, b, 1 at parameter s.
  const double u = 1.0 - s;
  return 3 * a * u * u * s + 3 * b * u * s * s + s * s * s;
}

}  // namespace

double CubicCurve::at(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  // Solve x(s) = t by bisection (x is monotonic for control x in 0..1), then read y(s).
  double low = 0.0, high = 1.0, s = t;
  for (int step = 0; step < 48; ++step) {
    s = 0.5 * (low + high);
    if (bezier(x1, x2, s) < t) low = s; else high = s;
  }
  return bezier(y1, y2, s);
}

double interval(const CubicCurve& curve, double begin, double end, double t) {
  if (t <= begin) return 0.0;
  if (t >= end) return 1.0;
  return curve.at((t - begin) / (end - begin));
}

}  // namespace tamrik::ui
