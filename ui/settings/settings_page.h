// The settings screen as the shell opens it: its dialogs are the shell's, ending the running match
// returns to the root menu, and the back arrow pops the page.
#pragma once

#include <gtk/gtk.h>

#include "ui/shell/screens.h"

namespace tamrik::ui::settings {

// The page for ScreenFactories::settings.
GtkWidget* createSettingsPage(ShellContext context, RunningGame running);

}  // namespace tamrik::ui::settings
