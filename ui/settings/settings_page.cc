/*
 * Connects the settings screen to the shell by filling a SettingsScreenServices with callbacks and
 * pointers taken from the shell context, then letting createSettingsScreen build the widget from
 * it.
 */
#include "ui/settings/settings_page.h"

#include <utility>

#include "ui/settings/settings_screen.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/navigator.h"

namespace tamrik::ui::settings {

GtkWidget* createSettingsPage(ShellContext context, RunningGame running) {
  SettingsScreenServices services;
  services.settings = context.settings;
  services.running = running;
  // The callbacks run long after this function has returned, so they capture the context by value.
  services.dialogs.confirm = [context](std::string title, std::string body, std::string confirmLabel) {
    return ConfirmDialog::show(context, std::move(title), std::move(body), std::move(confirmLabel));
  };
  services.dialogs.notice = [context](std::string title, std::string body) {
    return NoticeDialog::show(context, std::move(title), std::move(body));
  };
  Navigator* navigator = context.navigator;
  // Popping down to the root menu ends the match running under it.
  services.endRunningMatch = [navigator] { navigator->popToRoot(); };
  services.close = [navigator] { navigator->pop(); };
  // Nothing here waits for the dialog to close, so its task is detached; the panel's builder is
  // moved into the dialog.
  services.showDialog = [context](PanelDialog::PanelBuilder buildPanel) {
    PanelDialog::show(context, std::move(buildPanel)).detach();
  };
  services.urls = context.plugins.urls;
  services.platformLocale = i18n::platformPreferredLocale();
  return createSettingsScreen(std::move(services));
}

}  // namespace tamrik::ui::settings
