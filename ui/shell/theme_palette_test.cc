/*
 * Checks how colours are written as text and feeds the generated sheet to GTK's real parser.
 * Parser complaints arrive through a signal, so they are counted there as well as in the load
 * result.
 */
#include "ui/shell/theme_palette.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

namespace tamrik::ui {
namespace {

TEST(ThemePaletteTest, ColoursWriteAsHexAndTranslucentOnesAsRgba) {
  EXPECT_EQ(Colour::rgb(0x303A23).hex(), "#303A23");
  EXPECT_EQ(Colour::rgb(0x303A23).css(), "#303A23");
  EXPECT_EQ(Colour::rgb(0x000000, 0.53).css(), "rgba(0,0,0,0.53)");
  EXPECT_EQ(themePalette().accent[0], Colour::rgb(0xD9793F));
}

// The generated sheet must be accepted by GTK's own CSS parser without a single error.
TEST(ThemePaletteTest, GeneratedSheetParsesCleanlyInGtk) {
  const std::string css = themeCss(themePalette());
  GtkCssProvider* provider = gtk_css_provider_new();
  int errors = 0;
  // Connected before the load, because the signal is emitted while the sheet is being parsed.
  g_signal_connect(provider, "parsing-error",
                   G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* error, gpointer count) {
                     ADD_FAILURE() << error->message;
                     ++*static_cast<int*>(count);
                   }),
                   &errors);
  // A length of -1 tells GTK that the text ends at its null character.
  EXPECT_TRUE(gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr));
  EXPECT_EQ(errors, 0);
  g_object_unref(provider);
  for (const char* piece : {"\"Ropa\"", "\"Aeromatics\"", "#1F2315", "#F2EFE2", "#A9AE92"}) {
    EXPECT_NE(css.find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace tamrik::ui
