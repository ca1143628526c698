// The app's three button kinds, drawn by the shell (Cairo) so they look the same everywhere:
//   MenuButton       the accent button of the menu and dialogs: 48-pixel face on a 6-pixel edge,
//                    62 pixels tall in all; the face sinks 6 pixels over 60 ms while pressed.
//   RoundIconButton  52 × 56 light disc with an icon of size 26 in the button's colour; sinks 4 pixels.
//   TableButton      48 × 48 circle of black at 35 % with a cream icon of size 22, over the table.
// All act on release inside the button, then ignore taps for 500 ms; a disabled button is drawn at
// 45 % opacity and does not react. Icons are names from the icon theme ("open-menu-symbolic").
// All take the keyboard focus (Tab, arrows), show a ring while focused by keyboard (cream on the menu
// buttons, the dark accent on the round ones), and act on Return, Enter or Space like a tap (cooldown
// included).
// The widgets own their callbacks; a callback may destroy the button (it runs last).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/event_loop.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {

// The tap rule shared by the buttons: a press that ends inside is a tap unless it comes within the
// cooldown of the last accepted tap. Times are the input events' own (milliseconds).
class TapCooldown {
 public:
  static constexpr Duration kCooldown{500};
  // True (and the tap is accepted) when at least kCooldown has passed since the last accepted tap.
  bool accept(Duration eventTime);

 private:
  bool tapped_ = false;
  Duration last_{0};
};

// How far a pressed face has sunk at `sinceChange` after the press state changed: towards `depth`
// while pressed, back to 0 after release, linearly over 60 ms from where it was (`from`).
double pressOffset(bool pressed, double from, double depth, Duration sinceChange);
inline constexpr Duration kPressMotion{60};

struct MenuButton {
  static constexpr int kHeight = 62;
  static constexpr int kFaceHeight = 48;
  static constexpr int kEdge = 6;
  // A button with `label`, `width` wide or, when its label needs more, as wide as the label; `width` 0
  // lets the container stretch it.
  static GtkWidget* create(std::string label, std::function<void()> onTap, int width = 0);
  static void setEnabled(GtkWidget* button, bool enabled);
  // True when `button` (a MenuButton) draws its label whole, without an ellipsis, at its allocated width.
  static bool showsWholeLabel(GtkWidget* button);
};

struct RoundIconButton {
  static constexpr int kWidth = 52;
  static constexpr int kHeight = 56;
  static GtkWidget* create(std::string iconName, Colour colour, std::string tooltip, std::function<void()> onTap);
};

struct TableButton {
  static constexpr int kSize = 48;
  static GtkWidget* create(std::string iconName, std::string tooltip, std::function<void()> onTap);
};

}  // namespace tamrik::ui
