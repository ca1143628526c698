// The two modal dialogs every screen uses. Each is a panel centred over a backdrop made from a
// snapshot of the view: blurred (Gaussian, sigma 7 both ways), passed through a fixed colour matrix
// (slightly desaturated) and darkened with black at 42 %. While a dialog is open nothing below it
// reacts. Escape (or the mouse back button) or a click on the backdrop dismisses it.
//
// After awaiting, the caller checks its own page's stop (pageStop) before acting.
// A dialog still open when the view goes away answers as dismissed.
#pragma once

#include <functional>
#include <string>

#include "base/task.h"
#include "ui/shell/screens.h"

namespace tamrik::ui {

class ConfirmDialog {
 public:
  // Title, body and the filled confirm button, with a cancel text button 6 pixels after it.
  // True when confirm is tapped; false when cancel is tapped or the dialog is dismissed.
  static Task<bool> show(ShellContext context, std::string title, std::string body, std::string confirmLabel);
};

class NoticeDialog {
 public:
  // Title, body and one button; completes when the button is tapped or the dialog is dismissed.
  static Task<void> show(ShellContext context, std::string title, std::string body);
};

// A dialog whose panel a screen builds itself (the about dialog), on the same backdrop. `buildPanel`
// gets the closer to call from the panel's own button. Escape or a click on the backdrop closes it.
class PanelDialog {
 public:
  using PanelBuilder = std::function<GtkWidget*(std::function<void()> close)>;
  // Completes when the dialog has closed.
  static Task<void> show(ShellContext context, PanelBuilder buildPanel);
};

}  // namespace tamrik::ui
