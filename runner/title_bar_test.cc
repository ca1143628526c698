/*
 * Checks the choice of title bar with one table of backend, manager name and expected style, run
 * through a single loop.
 */
#include "runner/title_bar.h"

#include <gtest/gtest.h>

namespace tamrik::runner {
namespace {

TEST(TitleBarTest, OnlyAnX11ManagerOtherThanGnomeShellGetsThePlainTitle) {
  const struct {
    DisplayBackend backend;
    const char* windowManager;
    TitleBar expected;
  } cases[] = {
      {DisplayBackend::x11, "GNOME Shell", TitleBar::headerBar},
      {DisplayBackend::x11, "Openbox", TitleBar::plainTitle},
      {DisplayBackend::x11, "GNOME Shell 2", TitleBar::plainTitle},  // the name must match in full
      {DisplayBackend::x11, "gnome shell", TitleBar::plainTitle},
      {DisplayBackend::x11, "unknown", TitleBar::plainTitle},  // GDK's name when no manager runs
      {DisplayBackend::x11, "", TitleBar::plainTitle},
      {DisplayBackend::x11, nullptr, TitleBar::plainTitle},
      {DisplayBackend::other, "Openbox", TitleBar::headerBar},
      {DisplayBackend::other, nullptr, TitleBar::headerBar},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch. A null name is shown as "(none)", so the
    // failing row reads "x11 (none)" and can be told from the empty name, which prints nothing
    // after "x11 ".
    EXPECT_EQ(titleBarFor(c.backend, c.windowManager), c.expected)
        << (c.backend == DisplayBackend::x11 ? "x11 " : "other ") << (c.windowManager ? c.windowManager : "(none)");
  }
}

}  // namespace
}  // namespace tamrik::runner
