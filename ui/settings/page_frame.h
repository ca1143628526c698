// The frame of the app's inner pages (settings, rules): the page background, a top bar with a back
// arrow and the page's title, and the page's own content below; plus the few helpers these pages
// share (styles of their own, signal handlers that own their C++ callbacks).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace tamrik::ui {

// Style classes of the inner pages, on top of the shell's sheet (installPageStyles adds them).
namespace pagestyle {
inline constexpr char kTopTitle[] = "tamrik-top-title";            // the page title in the top bar
inline constexpr char kSectionHeading[] = "tamrik-section-heading";  // a group's heading above its panel
inline constexpr char kRowTitle[] = "tamrik-row-title";            // a settings row's title
inline constexpr char kSubtitle[] = "tamrik-subtitle";             // smaller grey type under a title
inline constexpr char kHighlight[] = "tamrik-highlight";           // highlighted text (the reset row)
inline constexpr char kAccent[] = "tamrik-accent";                 // accent-coloured text
inline constexpr char kLink[] = "tamrik-link";                     // a text link
inline constexpr char kFlatRow[] = "tamrik-flat-row";              // a row that is a button
inline constexpr char kAccentButton[] = "tamrik-accent-button";    // a dialog's filled button
inline constexpr char kDisplay[] = "tamrik-display";               // the display type, cream
inline constexpr char kSymbolText[] = "tamrik-symbol-text";        // body text that shows suit symbols
}  // namespace pagestyle

// Adds the inner pages' styles (from the theme palette) to the default screen, once per process.
void installPageStyles();

// Connects `callback` to `signal` of `instance`, ignoring the signal's arguments (for signals that
// return nothing); the callback lives as long as the connection.
void onSignal(gpointer instance, const char* signal, std::function<void()> callback);

struct PageFrame {
  GtkWidget* page;   // the whole page: a floating reference, for the navigator
  GtkWidget* body;   // a vertical box below the top bar that fills the rest of the page
  GtkWidget* title;  // the title's label, for a page that changes its language
};

// A page with a top bar: a back arrow that calls `onBack`, then `title` in the display type.
PageFrame createPageFrame(const std::string& title, std::function<void()> onBack);

// A label of `text` carrying `styleClass` (may be null), left aligned, wrapping when `wrap`.
GtkWidget* styledLabel(const std::string& text, const char* styleClass, bool wrap = false);

}  // namespace tamrik::ui
