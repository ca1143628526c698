/*
 * Holds the app's fixed colours, fonts and sizes, and turns a palette into the text of a GTK style
 * sheet. The sheet is built purely from the palette passed in and the style class names, so the
 * same palette gives the same text. Installing the sheet is left to the caller. The page gradient,
 * button edge, shadow and highlight colours do not enter the sheet, so changing them leaves its
 * text as it was.
 */
#include "ui/shell/theme_palette.h"

#include <cstdio>
#include <sstream>

namespace tamrik::ui {

const ThemePalette& themePalette() {
  // Static, so the returned reference stays valid for the whole run, and the names and fonts are
  // views of string literals. Designated initialisers must keep the order in which ThemePalette
  // declares its fields. With a radius of 1.25, an 800 × 600 page has a gradient radius of 750
  // pixels.
  static constexpr ThemePalette kPalette{
      .name = "tamrik",
      .pageCentre = Colour::rgb(0x303A23),
      .pageEdge = Colour::rgb(0x0E1309),
      .pageCentreX = 0.0,
      .pageCentreY = -0.45,
      .pageRadius = 1.25,
      .panelTop = Colour::rgb(0x2C3320),
      .panelBottom = Colour::rgb(0x1A1E12),
      .panelFill = Colour::rgb(0x1F2315),
      .panelBorder = Colour::rgb(0x4A5433),
      .accent = {Colour::rgb(0xD9793F), Colour::rgb(0x8A4520), Colour::rgb(0xB85F2E)},
      .buttonEdge = Colour::rgb(0x522A13),
      .white = Colour::rgb(0xFFFFFF),
      .shadow = Colour::rgb(0x000000, 0.53),
      .text = Colour::rgb(0xF2EFE2),
      .mutedText = Colour::rgb(0xA9AE92),
      .highlightText = Colour::rgb(0xEF8A6A),
      .displayFont = "Aeromatics",
      .bodyFont = "Ropa",
      .baseFontSize = 18,
  };
  return kPalette;
}

// Appends one rule after another to a single stream. The grey of the footer links and the dark
// fill of tooltips and the quiet note are written out here, so a palette change does not reach
// them. The base font size streams as a plain number, 18 giving "18px".
std::string themeCss(const ThemePalette& p) {
  std::ostringstream css;
  // The quotes become part of the CSS, so a font name containing spaces still reads as one family.
  const std::string body = "\"" + std::string(p.bodyFont) + "\"";
  const std::string display = "\"" + std::string(p.displayFont) + "\"";
  // Every text style of the app uses the body font; titles and buttons switch to the display font.
  css << "* { font-family: " << body << "; }\n"
      << "." << style::kPage << " { background-color: " << p.panelFill.hex() << "; color: " << p.text.hex()
      << "; font-size: " << p.baseFontSize << "px; }\n"
      << "." << style::kTitle << " { font-family: " << display << "; font-weight: 900; color: " << p.text.hex()
      << "; }\n"
      << "." << style::kBody << " { color: " << p.mutedText.hex() << "; }\n"
      << "." << style::kPanel << " { background-image: linear-gradient(to bottom, " << p.panelTop.hex() << ", "
      << p.panelBottom.hex() << "); border: 1.5px solid " << p.panelBorder.hex()
      << "; border-radius: 18px; box-shadow: 0 12px 24px rgba(0,0,0,0.45); padding: 24px 28px; }\n"
      << "." << style::kDialogTitle << " { font-family: " << display << "; font-weight: 900; font-size: 22px; color: "
      << p.text.hex() << "; }\n"
      << "." << style::kDialogBody << " { font-size: 15px; color: " << p.mutedText.hex() << "; }\n"
      << "button." << style::kTextButton << " { background: none; border: none; box-shadow: none; color: "
      << p.mutedText.hex() << "; font-size: 16px; padding: 6px 14px; text-shadow: none; }\n"
      << "button." << style::kTextButton << ":hover { color: " << p.text.hex() << "; }\n"
      << "button." << style::kFooterLink << " { background: none; border: none; box-shadow: none; padding: 0 4px;"
      << " min-height: 0; color: #8A8A8A; font-size: 13px; text-shadow: none; }\n"
      << "button." << style::kFooterLink << " label { text-decoration-line: underline; }\n"
      << "button." << style::kFooterLink << ":hover { color: " << p.mutedText.hex() << "; }\n"
      << "." << style::kFooterSeparator << " { color: #8A8A8A; font-size: 13px; }\n"
      << "tooltip { background-color: rgba(20,24,14,0.94); color: " << p.text.hex()
      << "; border-radius: 8px; border: 1px solid " << p.panelBorder.hex() << "; }\n"
      << "tooltip * { font-size: 13px; color: " << p.text.hex() << "; }\n"
      << "." << style::kQuietNote << " { background-color: rgba(20,24,14,0.94); color: " << p.text.hex()
      << "; font-size: 15px; padding: 10px 18px; border-radius: 12px; border: 1px solid " << p.panelBorder.hex()
      << "; }\n"
      // Drop-down lists (a choice's menu) and popovers: the panel's colours in place of the default
      // white menus, the hovered or keyboard-selected entry in the accent.
      << "menu, .menu, .context-menu, popover { background-color: " << p.panelFill.hex() << "; color: "
      << p.text.hex() << "; border: 1px solid " << p.panelBorder.hex() << "; }\n"
      << "menu, .menu, .context-menu { padding: 4px 0; }\n"
      << "popover { border-radius: 12px; box-shadow: 0 6px 16px rgba(0,0,0,0.45); }\n"
      << "menu menuitem, .menu menuitem { color: " << p.text.hex() << "; padding: 6px 16px; font-size: 15px; }\n"
      << "menu menuitem:hover, .menu menuitem:hover { background-color: " << p.accent[2].hex() << "; color: "
      << p.white.hex() << "; }\n"
      << "menu menuitem:disabled, .menu menuitem:disabled { color: " << p.mutedText.hex() << "; }\n"
      << "menu arrow { color: " << p.text.hex() << "; background-color: " << p.panelFill.hex() << "; }\n";
  // Rule order counts where selectors weigh the same: the disabled menu entry's rule follows the
  // hover rule, so if both match, the muted text colour wins while the accent background stays.
  return css.str();
}

}  // namespace tamrik::ui
