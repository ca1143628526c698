/*
 * Builds the about dialog's contents as one GTK widget tree and supplies the strings shown in it.
 * Addresses and names come from build macros gathered in a single static configuration,
 * translations from the i18n catalogue, and the version from the build's package info. The panel
 * stacks its rows in one column, so the order in which they are added is the order on screen.
 * Clicks leave through the caller's launcher and close callback; the launcher is held as a raw
 * pointer and has to stay valid while the links can be clicked.
 */
#include "ui/settings/about_dialog.h"

#include <cmath>
#include <memory>

#include "base/asset_paths.h"
#include "app/startup.h"
#include "ui/settings/page_frame.h"
#include "ui/shell/theme_palette.h"

#ifndef TAMRIK_WEBSITE
#error "the build sets the about dialog's addresses"
#endif

namespace tamrik::ui::settings {
namespace {

using i18n::Label;
using i18n::Text;

constexpr int kIconSize = 96;
constexpr double kRingWidth = 2.0;

// The app's icon clipped to a circle, with an accent-coloured ring; a plain disc when the image is
// missing.
GtkWidget* iconImage() {
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, kIconSize, kIconSize);
  gtk_widget_set_halign(area, GTK_ALIGN_CENTER);
  const std::string file = assetPath("assets/icon/tamrik_splash_launch.png").string();
  // The aspect ratio is kept, so an image that is not square fills only one direction: 200 × 100
  // comes out as 96 × 48. A failed load simply gives null.
  GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_scale(file.c_str(), kIconSize, kIconSize, TRUE, nullptr);
  // The area takes over the only reference, so the pixbuf is released along with the widget. The
  // draw handler captures nothing and finds it again under this key.
  if (icon != nullptr) g_object_set_data_full(G_OBJECT(area), "icon", icon, g_object_unref);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer) -> gboolean {
                     const double centre = kIconSize / 2.0;
                     const auto& palette = themePalette();
                     // A stroke lies half on each side of its path. With radius 48 - 1 = 47, the
                     // 2-pixel ring ends exactly at the area's edge, 48 from the centre.
                     cairo_arc(cr, centre, centre, centre - kRingWidth / 2, 0, 2 * M_PI);
                     cairo_save(cr);
                     // Clipping with preserve keeps the circle as the current path for the stroke
                     // below. The restore then lifts the clip, which would otherwise cut off the
                     // ring's outer half; it leaves the path alone, since cairo does not save
                     // paths with the state.
                     cairo_clip_preserve(cr);
                     auto* icon = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(widget), "icon"));
                     if (icon != nullptr) {
                       // Centres an image smaller than the area: one of 96 × 48 is placed at (0,
                       // 24).
                       gdk_cairo_set_source_pixbuf(cr, icon, (kIconSize - gdk_pixbuf_get_width(icon)) / 2.0,
                                                   (kIconSize - gdk_pixbuf_get_height(icon)) / 2.0);
                     } else {
                       cairo_set_source_rgb(cr, palette.panelFill.red, palette.panelFill.green, palette.panelFill.blue);
                     }
                     cairo_paint(cr);
                     cairo_restore(cr);
                     cairo_set_line_width(cr, kRingWidth);
                     const Colour ring = palette.accent[0];
                     cairo_set_source_rgb(cr, ring.red, ring.green, ring.blue);
                     cairo_stroke(cr);
                     return TRUE;
                   }),
                   nullptr);
  return area;
}

// A text button that opens `address`; its face shows `text` underlined.
GtkWidget* linkButton(const char* name, const std::string& text, std::string address, UrlLauncher* urls,
                      bool small) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_name(button, name);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  GtkWidget* label = gtk_label_new(nullptr);
  // The text is escaped as it is inserted, so an ampersand or angle bracket in it shows literally
  // instead of breaking the markup.
  char* markup = g_markup_printf_escaped(small ? "<small><u>%s</u></small>" : "<u>%s</u>", text.c_str());
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), pagestyle::kLink);
  gtk_container_add(GTK_CONTAINER(button), label);
  onSignal(button, "clicked", [urls, address = std::move(address)] {
    if (urls != nullptr) urls->open(address);  // a link that cannot be opened is ignored
  });
  return button;
}

// Returns the same widget, so a call can be nested in a packing call. Aligning the widget centres
// its box only; the lines of a wrapped label also need the justification set here.
GtkWidget* centred(GtkWidget* widget) {
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  if (GTK_IS_LABEL(widget)) {
    gtk_label_set_xalign(GTK_LABEL(widget), 0.5f);
    gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  }
  return widget;
}

}  // namespace

const AboutConfiguration& aboutConfiguration() {
  // The values are matched to the fields by position. The neighbouring addresses share one type,
  // so swapping two would still compile.
  static const AboutConfiguration configuration{TAMRIK_WEBSITE,
                                                TAMRIK_WEBSITE_RUSSIAN,
                                                TAMRIK_ICON_MODEL_PAGE,
                                                {TAMRIK_ICON_MODEL_AUTHOR, TAMRIK_ICON_MODEL_AUTHOR_RUSSIAN},
                                                {TAMRIK_MAKER_NOTICE, TAMRIK_MAKER_NOTICE_RUSSIAN}};
  return configuration;
}

// Strips at most one scheme, only at the very start and only in lower case; anything else comes
// back unchanged, as a copy independent of `address`.
std::string withoutScheme(std::string_view address) {
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (address.starts_with(scheme)) return std::string(address.substr(scheme.size()));
  }
  return std::string(address);
}

std::string_view websiteFor(i18n::Language language) {
  const auto& configuration = aboutConfiguration();
  return language == i18n::Language::russian ? configuration.websiteRussian : configuration.website;
}

std::string versionText() {
  const auto package = buildPackageInfo();
  // The empty string tells createAboutPanel to leave the version row out.
  if (!package) return {};
  return package->version + " (" + package->buildNumber + ")";
}

GtkWidget* createAboutPanel(i18n::Language language, UrlLauncher* urls, std::function<void()> close) {
  installPageStyles();
  const auto& configuration = aboutConfiguration();
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), style::kPanel);
  gtk_widget_set_halign(panel, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(panel, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(panel, 380, -1);
  // These margins lie outside the styled panel and keep it off its container's top and bottom;
  // those of the column below lie inside it, as padding around the rows.
  for (auto* set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom}) set(panel, 24);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  for (auto* set : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                    gtk_widget_set_margin_end}) {
    set(column, 24);
  }
  gtk_box_pack_start(GTK_BOX(panel), column, FALSE, FALSE, 0);
  const auto add = [column](GtkWidget* widget) { gtk_box_pack_start(GTK_BOX(column), centred(widget), FALSE, FALSE, 0); };

  add(iconImage());
  add(styledLabel(std::string(i18n::text(language, Text::aboutAppName)), pagestyle::kTopTitle));
  add(styledLabel(std::string(configuration.makerNotice.in(language)), pagestyle::kSubtitle, true));
  if (const auto version = versionText(); !version.empty()) {
    add(styledLabel(i18n::format(language, i18n::Message::aboutVersion, {version}), pagestyle::kSubtitle));
  }
  // The face shows the main page's address in both languages, while the click opens the page for
  // `language`.
  add(linkButton(kAboutWebsite, withoutScheme(configuration.website), std::string(websiteFor(language)), urls, false));

  const std::string credit = i18n::format(language, i18n::Message::aboutIconModel,
                                          {i18n::text(language, Text::aboutIconModelName),
                                           configuration.iconModelAuthor.in(language)});
  add(styledLabel(credit, pagestyle::kSubtitle, true));
  // The two links share a row of their own, which is then centred as one unit.
  GtkWidget* credits = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(credits),
                     linkButton(kAboutModelPage, withoutScheme(configuration.iconModelPage),
                                std::string(configuration.iconModelPage), urls, true),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(credits), styledLabel("  ·  ", pagestyle::kSubtitle), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(credits),
                     linkButton(kAboutLicence, std::string(kLicenceName), std::string(kLicencePage), urls, true), FALSE,
                     FALSE, 0);
  add(credits);

  GtkWidget* closeButton = gtk_button_new_with_label(std::string(i18n::label(language, Label::aboutClose)).c_str());
  gtk_widget_set_name(closeButton, kAboutClose);
  gtk_style_context_add_class(gtk_widget_get_style_context(closeButton), pagestyle::kAccentButton);
  gtk_widget_set_margin_top(closeButton, 12);
  // The button does nothing but call `close`, so taking the panel down is up to the caller.
  onSignal(closeButton, "clicked", std::move(close));
  add(closeButton);

  gtk_widget_show_all(panel);
  return panel;
}

}  // namespace tamrik::ui::settings
