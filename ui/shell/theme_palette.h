// ThemePalette: the one set of colours, gradients and fonts every screen is painted with, and the
// GTK CSS sheet generated from it. Widgets carry style classes (below); the sheet, installed once for
// the whole screen, gives them their look, so no screen hard-codes a colour of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/scene/colour.h"

namespace tamrik::ui {

// The palette's colours are the scene's colour values.
using Colour = scene::Colour;

struct ThemePalette {
  std::string_view name;
  Colour pageCentre, pageEdge;
  double pageCentreX, pageCentreY;  // alignment units, -1..1 on each axis
  double pageRadius;                // fraction of the page's shorter side
  Colour panelTop, panelBottom;
  Colour panelFill;
  Colour panelBorder;
  std::array<Colour, 3> accent;     // light, dark, middle
  Colour buttonEdge;
  Colour white;
  Colour shadow;
  Colour text;
  Colour mutedText;
  Colour highlightText;
  std::string_view displayFont;
  std::string_view bodyFont;
  double baseFontSize;
};

// The palette of the app.
const ThemePalette& themePalette();

// Style classes the sheet knows. A widget gets its look by carrying one of them.
namespace style {
inline constexpr char kPage[] = "tamrik-page";          // page background colour, body font
inline constexpr char kPanel[] = "tamrik-panel";        // raised panel (settings groups, dialogs)
inline constexpr char kTitle[] = "tamrik-title";        // display font, cream
inline constexpr char kBody[] = "tamrik-body";          // muted body text
inline constexpr char kDialogTitle[] = "tamrik-dialog-title";
inline constexpr char kDialogBody[] = "tamrik-dialog-body";
inline constexpr char kTextButton[] = "tamrik-text-button";  // flat muted text button
inline constexpr char kFooterLink[] = "tamrik-footer-link";  // underlined grey link
inline constexpr char kFooterSeparator[] = "tamrik-footer-separator";
inline constexpr char kQuietNote[] = "tamrik-quiet-note";    // the short note at the bottom (quiet_note.h)
}  // namespace style

// The CSS sheet for `palette`: text styles, page, panel, dialog, links, tooltips and the quiet note.
std::string themeCss(const ThemePalette& palette);

}  // namespace tamrik::ui
