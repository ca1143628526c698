/*
 * Picks the window's title bar from the backend first, then from the manager name, which is tested
 * for null before comparing.
 */
#include "runner/title_bar.h"

#include <string_view>

namespace tamrik::runner {

TitleBar titleBarFor(DisplayBackend backend, const char* windowManagerName) {
  if (backend != DisplayBackend::x11) return TitleBar::headerBar;
  if (windowManagerName && std::string_view(windowManagerName) == "GNOME Shell") return TitleBar::headerBar;
  return TitleBar::plainTitle;
}

}  // namespace tamrik::runner
