// The runner window's title bar, decided from what the screen reports.
#pragma once

namespace tamrik::runner {

enum class DisplayBackend { x11, other };  // other: Wayland, Broadway and anything else GDK drives

enum class TitleBar {
  headerBar,   // a GTK header bar titled "tamrik" with a close button, drawn by the app
  plainTitle,  // the window title "tamrik" in the window manager's own frame
};

// The header bar, unless the screen is X11 with a window manager other than GNOME Shell: other X11
// managers frame the window themselves. `windowManagerName` is what the X11 screen reports (GDK says
// "unknown" when no EWMH manager runs); null counts as a manager other than GNOME Shell. It is not
// looked at for other backends.
TitleBar titleBarFor(DisplayBackend backend, const char* windowManagerName);

}  // namespace tamrik::runner
