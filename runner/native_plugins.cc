#include "runner/native_plugins.h"

#include <climits>
#include <string>
#include <unistd.h>

#if TAMRIK_HAVE_SDL_AUDIO
#include "runner/background_audio.h"
#include "runner/sdl_audio/sdl_audio_plugin.h"
#endif

namespace tamrik::runner {
namespace {

#if TAMRIK_HAVE_SDL_AUDIO
// The folder holding assets/: share/tamrik beside this executable's bin/ (bundle or install), or
// $TAMRIK_ASSET_ROOT when set.
std::string assetRoot() {
  if (const char* root = g_getenv("TAMRIK_ASSET_ROOT"); root && *root) return root;
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return ".";
  self[length] = '\0';
  gchar* binDir = g_path_get_dirname(self);
  gchar* path = g_build_filename(binDir, "..", "share", "tamrik", nullptr);
  std::string result(path);
  g_free(path);
  g_free(binDir);
  return result;
}
#endif

// Opens addresses with the desktop's default handler, parented to the runner's window.
class GtkUrlLauncher final : public UrlLauncher {
 public:
  explicit GtkUrlLauncher(GtkWindow* window) : window_(window) {}

  bool open(const std::string& url) override {
    GError* error = nullptr;
    const gboolean opened = gtk_show_uri_on_window(window_, url.c_str(), GDK_CURRENT_TIME, &error);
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
#if TAMRIK_HAVE_SDL_AUDIO
  audio_ = std::make_unique<BackgroundAudio>([root = assetRoot()] { return std::make_unique<SdlAudioPlugin>(root); });
#endif
  plugins_.audio = audio_.get();
  // 2. Crash reports: the handlers live in the app library; registering needs nothing of the runner.
  // 3. Opening addresses in the browser.
  urls_ = std::make_unique<GtkUrlLauncher>(window);
  plugins_.urls = urls_.get();
}

}  // namespace tamrik::runner
