// Timing curves for the shell's animations: cubic Bézier easing as in CSS (control points (x1, y1),
// (x2, y2) between (0, 0) and (1, 1)), and the named curves the shell uses.
#pragma once

namespace tamrik::ui {

struct CubicCurve {
  double x1, y1, x2, y2;
  // The eased progress at time fraction `t` (clamped to 0..1); exact at both ends.
  double at(double t) const;
};

inline constexpr CubicCurve kEaseOut{0.0, 0.0, 0.58, 1.0};
inline constexpr CubicCurve kEaseOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr CubicCurve kEaseInOutCubic{0.645, 0.045, 0.355, 1.0};

// `curve` applied to the part [begin, end] of an animation: 0 before it, 1 after it.
double interval(const CubicCurve& curve, double begin, double end, double t);

}  // namespace tamrik::ui
