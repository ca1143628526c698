/*
 * Builds an inner page as a vertical box that paints its own background and holds a top bar above
 * an empty body, which the caller fills. createPageFrame makes sure the style sheet is on the
 * default screen before it creates a widget, so the class names it attaches have rules behind
 * them. The sheet is generated from the theme palette at the first successful install and then
 * stays as it is. C++ callbacks reach GTK through onSignal, which moves them to the heap and
 * leaves their release to the signal connection.
 */
#include "ui/settings/page_frame.h"

#include "ui/shell/page_background.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {
namespace {

// Joins the sheet from palette colours and fonts. Font families are put in quotes so that a name
// with spaces stays one family. The selectors repeat the class names of pagestyle as plain text,
// so renaming a constant there also needs the matching rule here. The accent button's gradient has
// three evenly spaced stops: accent[0] at the top, accent[2] in the middle, accent[1] at the
// bottom.
std::string pageCss(const ThemePalette& palette) {
  const std::string display = "\"" + std::string(palette.displayFont) + "\"";
  return ".tamrik-top-title { font-family: " + display + "; font-size: 26px; color: " + palette.text.css() +
         "; }\n"
         ".tamrik-section-heading { font-family: " + display + "; font-size: 15px; letter-spacing: 1px; color: " +
         palette.mutedText.css() + "; }\n"
         ".tamrik-row-title { font-size: 17px; color: " + palette.text.css() + "; }\n"
         ".tamrik-subtitle { font-size: 13px; color: " + palette.mutedText.css() + "; }\n"
         ".tamrik-highlight { color: " + palette.highlightText.css() + "; }\n"
         ".tamrik-accent { color: " + palette.accent[0].css() + "; }\n"
         ".tamrik-link { color: " + palette.text.css() + "; }\n"
         ".tamrik-display { font-family: " + display + "; font-size: 19px; color: " + palette.text.css() + "; }\n"
         // Symbol fonts after the body font, so that the suit symbols are shown.
         ".tamrik-symbol-text { font-family: \"" + std::string(palette.bodyFont) +
         "\", \"Apple Symbols\", \"Segoe UI Symbol\", \"DejaVu Sans\", \"Noto Sans Symbols 2\"; font-size: 16px; color: " +
         palette.text.css() + "; }\n"
         ".tamrik-back { color: " + palette.text.css() + "; }\n"
         ".tamrik-page switch:checked { background-image: none; background-color: " + palette.accent[2].css() +
         "; border-color: " + palette.accent[1].css() + "; }\n"
         ".tamrik-page combobox button { background-image: none; background-color: " + palette.panelFill.css() +
         "; border-color: " + palette.panelBorder.css() + "; color: " + palette.text.css() + "; box-shadow: none; }\n"
         ".tamrik-flat-row { background: none; border: none; box-shadow: none; padding: 10px 16px; }\n"
         ".tamrik-flat-row:hover { background-color: " + Colour::rgb(0xFFFFFF, 0.05).css() + "; }\n"
         ".tamrik-accent-button { background-image: linear-gradient(to bottom, " + palette.accent[0].css() + ", " +
         palette.accent[2].css() + ", " + palette.accent[1].css() +
         "); border: none; border-radius: 18px; box-shadow: 0 6px " + palette.buttonEdge.css() + "; color: " +
         palette.white.css() + "; font-family: " + display + "; font-size: 18px; padding: 10px 28px; }\n";
}

// Connected swapped, so the callback's data comes first whatever else the signal passes.
void runCallback(gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
// GLib calls this once the closure is finished with, after a disconnect or when the instance goes,
// so the heap copy made in onSignal is freed exactly once.
void deleteCallback(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Cheap to call for every page. Without a default screen the flag stays false, so a later call
// tries again; after a success each further call returns at once, which keeps a second copy of the
// sheet off the screen.
void installPageStyles() {
  static bool installed = false;
  GdkScreen* screen = gdk_screen_get_default();
  if (installed || screen == nullptr) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  // The length of -1 tells GTK that the text ends at its null character. The temporary string
  // lives until the call returns, which is long enough because GTK parses it during the call.
  gtk_css_provider_load_from_data(provider, pageCss(themePalette()).c_str(), -1, nullptr);
  // Above the shell's sheet (application priority), so these classes win where both style a widget.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The screen holds its own reference to the provider, so the one from creation is given up here.
  g_object_unref(provider);
}

// Takes the callback by value and moves it into an allocation owned by the connection, so the
// caller need not keep anything alive. Whatever the callback captures must itself stay valid for
// as long as `instance` can emit.
void onSignal(gpointer instance, const char* signal, std::function<void()> callback) {
  g_signal_connect_data(instance, signal, G_CALLBACK(runCallback), new std::function<void()>(std::move(callback)),
                        deleteCallback, G_CONNECT_SWAPPED);
}

// The text is set as plain text, not markup, so characters such as & and < appear as written.
GtkWidget* styledLabel(const std::string& text, const char* styleClass, bool wrap) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  if (wrap) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // Limits the natural width to about 56 characters. Without a limit a wrapping label still asks
    // for the width of its whole text on one line. WORD_CHAR above lets a single word that is too
    // long break inside itself.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 56);
  }
  if (styleClass != nullptr) gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
  return label;
}

PageFrame createPageFrame(const std::string& title, std::function<void()> onBack) {
  installPageStyles();
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(page), style::kPage);
  // The page gradient under everything; the box's own drawing (its children) follows.
  g_signal_connect(page, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer) -> gboolean {
                     // The cairo context has its origin at the widget's top left corner, so the
                     // allocated size alone describes the area to paint.
                     paintPageBackground(cr, gtk_widget_get_allocated_width(widget),
                                         gtk_widget_get_allocated_height(widget));
                     // FALSE lets the box's default drawing run after this handler. Returning TRUE
                     // would end the emission here and leave the bar and body undrawn.
                     return FALSE;
                   }),
                   nullptr);

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_start(bar, 12);
  gtk_widget_set_margin_end(bar, 12);
  gtk_widget_set_margin_top(bar, 10);
  gtk_widget_set_margin_bottom(bar, 6);
  GtkWidget* back = gtk_button_new_from_icon_name("go-previous-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR);
  // A widget name, not visible text: lookups by name can find the button whatever the language.
  gtk_widget_set_name(back, "back");
  gtk_button_set_relief(GTK_BUTTON(back), GTK_RELIEF_NONE);
  gtk_style_context_add_class(gtk_widget_get_style_context(back), "tamrik-back");
  onSignal(back, "clicked", std::move(onBack));
  gtk_box_pack_start(GTK_BOX(bar), back, FALSE, FALSE, 0);
  GtkWidget* titleLabel = styledLabel(title, pagestyle::kTopTitle);
  // An ellipsized label can shrink below its text, so a long title is cut at the end instead of
  // forcing the window wider.
  gtk_label_set_ellipsize(GTK_LABEL(titleLabel), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(bar), titleLabel, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(page), bar, FALSE, FALSE, 0);

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Expands and fills, so the body takes all the height the bar leaves.
  gtk_box_pack_start(GTK_BOX(page), body, TRUE, TRUE, 0);
  // Shows only the widgets that exist at this point. What a page later adds to `body` must be
  // shown by that page.
  gtk_widget_show_all(page);
  // `body` and `titleLabel` are owned by their containers, so these pointers are good only while
  // the page lives.
  return {page, body, titleLabel};
}

}  // namespace tamrik::ui
