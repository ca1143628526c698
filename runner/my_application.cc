#include "runner/my_application.h"

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <signal.h>

#include <climits>
#include <string>

#include "app/build_info.h"
#include "base/asset_paths.h"
#include "runner/command_line.h"
#include "runner/native_plugins.h"
#include "runner/title_bar.h"
#include "ui/shell/app_entry.h"
#include "ui/table/table_layout.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // The entry-point arguments: the command line without the program name. Owned; freed on dispose.
  char** entry_arguments;
  // Set when the app library could not be started; the process then ends with it.
  int launch_status;
  // The termination signal that closed the window, or 0.
  int closed_by_signal;
  tamrik::runner::NativePlugins* plugins;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr char kTitle[] = "tamrik";
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr char kViewBackground[] = "#000000";
constexpr char kProgramName[] = "tamrik";
constexpr char kIconFile[] = "assets/icon/tamrik_icon.png";

// The options GApplication parses for --help and --version; --help comes with GLib's option parser.
constexpr GOptionEntry kOptions[] = {
    {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, "Show the program version and exit", nullptr},
    {},
};

// The app library sits in ../lib/tamrik beside the folder of this executable (bundle and install alike).
std::string appLibraryPath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "libtamrik_app.so";
  self[length] = '\0';
  gchar* binDir = g_path_get_dirname(self);
  gchar* path = g_build_filename(binDir, "..", TAMRIK_APP_LIBRARY_DIR, "libtamrik_app.so", nullptr);
  std::string result(path);
  g_free(path);
  g_free(binDir);
  return result;
}

// What the window's screen reports, for the title-bar rule of title_bar.h.
tamrik::runner::TitleBar titleBarOf(GtkWindow* window) {
  using tamrik::runner::DisplayBackend;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    return tamrik::runner::titleBarFor(DisplayBackend::x11, gdk_x11_screen_get_window_manager_name(screen));
  }
#else
  (void)window;
#endif
  return tamrik::runner::titleBarFor(DisplayBackend::other, nullptr);
}

// An installed copy finds its icon in the theme under the application id (every size the theme has);
// the bundle, which installs nothing, carries the picture among its assets.
void setWindowIcon(GtkWindow* window) {
  gtk_window_set_default_icon_name(TAMRIK_APP_ID);
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), TAMRIK_APP_ID)) return;
  const std::string path = tamrik::assetPath(kIconFile).string();
  g_autoptr(GError) error = nullptr;
  if (!gtk_window_set_icon_from_file(window, path.c_str(), &error)) g_debug("no window icon: %s", error->message);
}

void setViewBackground(GtkWidget* view) {
  GdkRGBA colour;
  gdk_rgba_parse(&colour, kViewBackground);
  gchar* rgba = gdk_rgba_to_string(&colour);
  gchar* css = g_strdup_printf("#tamrik-view { background-color: %s; }", rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_widget_set_name(view, "tamrik-view");
  gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  g_free(css);
  g_free(rgba);
}

// The first frame is ready: only now does the window appear.
void showTopLevel(void* data) {
  GtkWidget* view = GTK_WIDGET(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_show(toplevel);
}

// Loads the app library and starts it inside `view`. Returns the launch status (0 when it started).
int startApp(MyApplication* self, GtkWidget* view) {
  const std::string path = appLibraryPath();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    g_warning("Failed to load %s: %s", path.c_str(), dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<TamrikAppMain>(dlsym(library, "tamrik_app_main"));
  if (!entry) {
    g_warning("Failed to find tamrik_app_main in %s", path.c_str());
    return 1;
  }
  // The library stays loaded for the life of the process: its code runs until the window is gone.
  const char* const* arguments = self->entry_arguments;
  const TamrikAppLaunch launch{
      .argumentCount = arguments ? static_cast<int>(g_strv_length(const_cast<gchar**>(arguments))) : 0,
      .arguments = arguments,
      .view = GTK_CONTAINER(view),
      .plugins = &self->plugins->plugins(),
      .firstFrameReady = showTopLevel,
      .firstFrameData = view,
  };
  return entry(&launch);
}

// SIGTERM or SIGINT: the windows close as the menu's quit closes them, so the app puts its match and
// settings on disk before the process ends.
template <int kSignal>
gboolean closeOnSignal(gpointer data) {
  MyApplication* self = MY_APPLICATION(data);
  g_debug("closing the window on signal %d", kSignal);
  self->closed_by_signal = kSignal;
  GList* windows = g_list_copy(gtk_application_get_windows(GTK_APPLICATION(self)));
  for (GList* window = windows; window; window = window->next) gtk_widget_destroy(GTK_WIDGET(window->data));
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

}  // namespace

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // 1. The window.
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  // 2-3. Title bar: a header bar with a close button, or a plain title under other X11 managers.
  if (titleBarOf(window) == tamrik::runner::TitleBar::headerBar) {
    GtkHeaderBar* headerBar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(headerBar));
    gtk_header_bar_set_title(headerBar, kTitle);
    gtk_header_bar_set_show_close_button(headerBar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(headerBar));
  }
  // The window's own title too: the shell's task list and window switcher show that one.
  gtk_window_set_title(window, kTitle);
  setWindowIcon(window);

  // 4. Size.
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);

  // 5-6. The view the app draws into, on black.
  GtkWidget* view = gtk_event_box_new();
  setViewBackground(view);
  gtk_widget_set_can_focus(view, TRUE);
  // Below this size the table's parts would lie over one another; the window keeps the view at least
  // that large (and adds its title bar, when it draws one, on top).
  gtk_widget_set_size_request(view, tamrik::table::kMinimumTableWidth, tamrik::table::kMinimumTableHeight);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(window), view);

  // 7-8. Realize, register the plugins, start the app (which reports its first frame), focus.
  gtk_widget_realize(view);
  self->plugins->registerAll(window);
  self->launch_status = startApp(self, view);
  if (self->launch_status != 0) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return;
  }
  gtk_widget_grab_focus(view);
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  // Help and version are GApplication's to answer: it prints them and ends the run without a window.
  // Its usage line names the program by the GLib program name, which is the application id otherwise.
  if (tamrik::runner::asksForHelpOrVersion(*arguments + 1)) {
    g_set_prgname(kProgramName);
    return G_APPLICATION_CLASS(my_application_parent_class)->local_command_line(application, arguments, exit_status);
  }

  MyApplication* self = MY_APPLICATION(application);
  // 1. Keep the arguments after the program name.
  g_strfreev(self->entry_arguments);
  self->entry_arguments = g_strdupv(*arguments + 1);

  // 2. Register; a failure ends the run with status 1 and no window.
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  // 3. Activate; the main loop then runs while the window exists.
  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

// Reached only through GApplication's own parsing, that is for --version (--help ends inside it).
static gint my_application_handle_local_options(GApplication*, GVariantDict* options) {
  if (!g_variant_dict_contains(options, "version")) return -1;
  g_print("%s %s\n", kProgramName, tamrik::kBuildVersion);
  return 0;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  // Only a run that opens the window gets here (not --help or --version).
  g_unix_signal_add(SIGTERM, closeOnSignal<SIGTERM>, application);
  g_unix_signal_add(SIGINT, closeOnSignal<SIGINT>, application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  delete self->plugins;
  self->plugins = nullptr;
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->handle_local_options = my_application_handle_local_options;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {
  g_application_add_main_option_entries(G_APPLICATION(self), kOptions);
  self->plugins = new tamrik::runner::NativePlugins();
}

MyApplication* my_application_new(const char* applicationId) {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", applicationId, "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}

int my_application_launch_status(MyApplication* self) { return self->launch_status; }

int my_application_closed_by_signal(MyApplication* self) { return self->closed_by_signal; }
