#include "runner/native_plugins.h"

#include <string>

#include "base/asset_paths.h"
#include "runner/background_audio.h"
#include "runner/sdl_audio/sdl_audio_plugin.h"

namespace tamrik::runner {
namespace {

// Opens addresses with the desktop's default handler, on the display of the runner's window.
class GtkUrlLauncher final : public UrlLauncher {
 public:
  explicit GtkUrlLauncher(GtkWindow* window) : window_(window) {}

  // GIO's launcher, not gtk_show_uri_on_window: given a window, that one answers "opened" at once and
  // launches later, so a link that no browser takes would pass for opened and the player be told nothing.
  bool open(const std::string& url) override {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_)));
    gdk_app_launch_context_set_timestamp(context, GDK_CURRENT_TIME);
    GError* error = nullptr;
    const gboolean opened = g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
    g_object_unref(context);
    if (!opened) {
      g_warning("Failed to open %s: %s", url.c_str(), error ? error->message : "unknown error");
      g_clear_error(&error);
    }
    return opened;
  }

 private:
  GtkWindow* const window_;
};

}  // namespace

void NativePlugins::registerAll(GtkWindow* window) {
  // 1. Audio playback, opened on its own thread; without an audio output the app stays silent.
  audio_ = std::make_unique<BackgroundAudio>(
      [root = assetRoot().string()] { return std::make_unique<SdlAudioPlugin>(root); });
  plugins_.audio = audio_.get();
  // 2. Crash reports: the handlers live in the app library; registering needs nothing of the runner.
  // 3. Opening addresses in the browser.
  urls_ = std::make_unique<GtkUrlLauncher>(window);
  plugins_.urls = urls_.get();
}

}  // namespace tamrik::runner
