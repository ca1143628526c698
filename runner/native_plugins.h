// The native plugins the runner registers for the app library, in their fixed order: audio playback,
// the crash-report hook, and the URL launcher. The registry owns them for the life of the window.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/platform_plugins.h"

namespace tamrik::runner {

class NativePlugins {
 public:
  // Registers every plugin for views inside `window`. Plugins that cannot start are left null.
  void registerAll(GtkWindow* window);

  const PlatformPlugins& plugins() const { return plugins_; }

 private:
  std::unique_ptr<AudioPlugin> audio_;
  std::unique_ptr<UrlLauncher> urls_;
  PlatformPlugins plugins_;
};

}  // namespace tamrik::runner
