// The app library's entry point: the start-up sequence, then the root (navigator, routes, the root menu
// under the splash) inside the runner's view. Everything the app holds lives in one App object that
// goes when the view is destroyed, which also puts the last settings on disk.
#include <gtk/gtk.h>

#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/build_info.h"
#include "app/crash_reports.h"
#include "app/crash_upload.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "ui/shell/app_entry.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/fonts.h"
#include "ui/shell/glib_loop.h"
#include "ui/shell/menu_screen.h"
#include "ui/shell/navigator.h"
#include "ui/shell/noticing_urls.h"
#include "ui/shell/quiet_note.h"
#include "ui/shell/screens.h"
#include "ui/shell/splash_overlay.h"
#include "ui/shell/theme_palette.h"

#include "ui/sound/card_sounds.h"
#include "ui/settings/settings_page.h"
#include "ui/rules/rules_screen.h"
#include "ui/game/game_screen.h"
#include "ui/online/multiplayer_screen.h"

namespace tamrik::ui {
namespace {

// Debug lines go to GLib's structured log (shown with G_MESSAGES_DEBUG=tamrik), the rest as well.
void logToGLib(log::Level level, std::string_view line) {
  GLogLevelFlags flags = G_LOG_LEVEL_DEBUG;
  switch (level) {
    case log::Level::debug: flags = G_LOG_LEVEL_DEBUG; break;
    case log::Level::info: flags = G_LOG_LEVEL_INFO; break;
    case log::Level::warning: flags = G_LOG_LEVEL_WARNING; break;
    case log::Level::error: flags = G_LOG_LEVEL_CRITICAL; break;
  }
  const std::string text(line);
  g_log_structured("tamrik", flags, "MESSAGE", "%s", text.c_str());
}

i18n::Language resolvedLanguage(const AppSettings& settings) {
  return i18n::resolveLanguage(static_cast<i18n::LanguageChoice>(settings.language()), i18n::platformPreferredLocale());
}

class App {
 public:
  explicit App(const TamrikAppLaunch& launch)
      : plugins_(launch.plugins ? *launch.plugins : PlatformPlugins{}),
        urls_(plugins_.urls, [this] {
          if (quietNote_) quietNote_->show(i18n::text(language_, i18n::Text::linkNotOpened));
        }) {
    // Every link of the app goes through the launcher that tells when it could not be opened.
    plugins_.urls = &urls_;
    for (int i = 0; i < launch.argumentCount; ++i) arguments_.emplace_back(launch.arguments[i]);
    view_ = GTK_WIDGET(launch.view);
    // The focus belongs to the pages' widgets: a focusable view would keep Tab and the arrows from
    // ever reaching the buttons inside it.
    gtk_widget_set_can_focus(view_, FALSE);
    firstFrameReady_ = launch.firstFrameReady;
    firstFrameData_ = launch.firstFrameData;
  }

  ~App() {
    if (uploads_.joinable()) uploads_.join();
    settingsWatch_.reset();
    // Pages and dialogs first (their waiters find their pages gone), then what is left of the root,
    // the splash among it, while the loop its timers run on still exists.
    navigator_.reset();
    quietNote_.reset();
    if (root_) gtk_widget_destroy(root_);
    sounds_.reset();
    if (css_) {
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
      g_object_unref(css_);
    }
    settings_.reset();
    if (store_) store_->flush();
    store_.reset();
    reporter_.reset();
    log::setSink(previousSink_);
  }

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up sequence; ends with the root in the view.
  void start() {
    previousSink_ = log::setSink(logToGLib);
    // The store's writer thread hands its news to this thread through the loop's poster; a post that
    // arrives after the app has gone is dropped with the loop.
    store_ = std::make_unique<FilePreferenceStore>(
        preferencesDirectory(), [poster = loop_.poster(), this](FilePreferenceStore::WriteStatus status) {
          poster.post([this, status] { showWriteStatus(status); });
        });
    settings_ = std::make_unique<AppSettings>(*store_);
    const StartupSteps steps{
        .installLanguageTables = [] { i18n::decodeLabels(); },
        .loadSettings = [this] { settings_->load(); },
        .packageInfo = [] { return buildPackageInfo(); },
        .readConsent = [this] { return settings_->crashReports(); },
        .publishConsent = [](bool consent) { setCrashReportConsent(consent); },
        .startCrashReporting =
            [](CrashReportOptions options) {
              auto reporter = std::make_unique<CrashReporter>(std::move(options), postReport);
              reporter->installFatalHandlers();
              return reporter;
            },
        .runApplication = [this](CrashReporter* reporter) { runApplication(reporter); },
    };
    reporter_ = runStartup(steps, kCrashReportEndpoint);
    // Reports of earlier crashes go out in the background, only when the build names a service.
    if (reporter_ && !reporter_->options().endpoint.empty()) {
      uploads_ = std::thread([reporter = reporter_.get()] { reporter->uploadPendingReports(); });
    }
  }

 private:
  void runApplication(CrashReporter* reporter) {
    // 1. Card artwork is loaded by the table when it first needs it.
    // 2. Sounds, when they are on.
    sounds_ = std::make_unique<sound::CardSounds>(plugins_.audio, *settings_);
    preloadSoundsIfOn(settings_->soundOn(), [this] { sounds_->preload(); });
    // 3. The root.
    buildRoot(reporter);
  }

  void buildRoot(CrashReporter* reporter) {
    registerAppFonts();
    css_ = gtk_css_provider_new();
    const std::string sheet = themeCss(themePalette());
    gtk_css_provider_load_from_data(css_, sheet.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    navigator_ = std::make_unique<Navigator>(loop_);
    navigator_->onNavigate = [this, reporter](std::string_view action, std::string_view page) {
      const std::string line = std::string(action) + " " + std::string(page);
      log::debug("navigation: " + line);
      if (reporter) reporter->addBreadcrumb({"navigation", line});
      // A root rebuilt in another language did not push the pages above it, so it is not told when
      // they close: back on top, it reads the saved match again (which they may have written or ended).
      if (action == "pop" && navigator_->depth() == 1) reloadRootMenu(navigator_->rootPage());
    };
    navigator_->onShortcut = [this](Shortcut shortcut) { runShortcut(shortcut); };
    language_ = resolvedLanguage(*settings_);
    wireScreens();
    context_ = makeContext();
    addRoutes();
    navigator_->showRoot(createRootMenu(context_));

    // The language can change while the app runs: the root is rebuilt in the new one, and the pages
    // above it (a running match, the menu over it) write their texts again where they are.
    settingsWatch_ = settings_->subscribe([this] {
      const i18n::Language language = resolvedLanguage(*settings_);
      if (language == language_) return;
      language_ = language;
      log::debug("language: " + std::string(i18n::languageCode(language)));
      context_ = makeContext();
      addRoutes();
      navigator_->replaceRoot(createRootMenu(context_));
      navigator_->changeLanguage(language);
    });

    GtkWidget* root = gtk_overlay_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(root), style::kPage);
    gtk_container_add(GTK_CONTAINER(root), navigator_->widget());
    addSplashOverlay(GTK_OVERLAY(root), loop_, [this] { releaseLaunch(); });
    quietNote_ = std::make_unique<QuietNote>(GTK_OVERLAY(root), loop_);
    gtk_container_add(GTK_CONTAINER(view_), root);
    gtk_widget_show(root);
    root_ = root;
  }

  ShellContext makeContext() {
    ShellContext context;
    context.navigator = navigator_.get();
    context.settings = settings_.get();
    context.plugins = plugins_;
    context.loop = &loop_;
    context.sounds = sounds_.get();
    context.language = language_;
    context.screens = &screens_;
    context.onlineMatchInProgress = &onlineMatch_;
    context.onlineMatchChanged = [this] {
      if (GtkWidget* rootMenu = navigator_->rootPage()) reloadRootMenu(rootMenu);
    };
    context.quit = [this] { quit(); };
    return context;
  }

  void addRoutes() {
    Navigator& navigator = *navigator_;
    if (screens_.game) navigator.addRoute("/game", [this] { return screens_.game(context_, std::nullopt); });
    if (screens_.multiplayer) navigator.addRoute("/multiplayer", [this] { return screens_.multiplayer(context_); });
    if (screens_.settings) {
      navigator.addRoute("/options", [this] { return screens_.settings(context_, RunningGame::none); });
    }
    if (screens_.rules) navigator.addRoute("/rules", [this] { return screens_.rules(context_); });
  }

  // Ctrl+N starts a new game from the menu or over the match on the game screen, F1 opens the rules
  // unless they are on top, Ctrl+Q quits; each with the confirmations of its button.
  void runShortcut(Shortcut shortcut) {
    GtkWidget* rootMenu = navigator_->rootPage();
    switch (shortcut) {
      case Shortcut::newGame:
        if (navigator_->depth() == 1 && rootMenu) {
          startNewGameFromRootMenu(rootMenu);
        } else if (GameScreen* game = gameScreenOf(navigator_->topPage())) {
          game->newGame();
        }
        break;
      case Shortcut::rules:
        if (navigator_->topPageName() != "/rules") navigator_->pushNamed("/rules").detach();
        break;
      case Shortcut::quit:
        if (rootMenu) quitFromRootMenu(rootMenu);
        break;
      case Shortcut::none: break;
    }
  }

  // The screens, online play among them (the multiplayer screen talks to the configured server).
  void wireScreens() {
    screens_.game = [](ShellContext context, std::optional<SavedMatch> resume) {
      return createGameScreen(std::move(context), std::move(resume));
    };
    screens_.settings = [](ShellContext context, RunningGame running) {
      return settings::createSettingsPage(std::move(context), running);
    };
    screens_.rules = [](ShellContext context) { return rules::createRulesPage(std::move(context)); };
    screens_.multiplayer = [](ShellContext context) { return createMultiplayerScreen(std::move(context)); };
  }

  // One note per run of failed writes: the store reports only when the writes start failing again.
  // The news of a write at start-up comes once the loop runs, when the root is in place; without a
  // root (start-up failed) there is nowhere to say it.
  void showWriteStatus(FilePreferenceStore::WriteStatus status) {
    if (status == FilePreferenceStore::WriteStatus::failing && quietNote_) {
      quietNote_->show(i18n::text(language_, i18n::Text::savingFailed));
    }
  }

  void releaseLaunch() {
    if (released_) return;
    released_ = true;
    if (firstFrameReady_) firstFrameReady_(firstFrameData_);
  }

  // Closes the window; the GTK application then ends its run with exit code 0.
  void quit() {
    GtkWidget* toplevel = gtk_widget_get_toplevel(view_);
    loop_.post([toplevel] {
      if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
    });
  }

  PlatformPlugins plugins_;
  NoticingUrls urls_;
  std::vector<std::string> arguments_;  // the command line after the program name; the app reads no option
  GtkWidget* view_ = nullptr;
  void (*firstFrameReady_)(void*) = nullptr;
  void* firstFrameData_ = nullptr;
  bool released_ = false;

  GLibLoop loop_;
  log::Sink previousSink_;
  std::unique_ptr<FilePreferenceStore> store_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<CrashReporter> reporter_;
  std::thread uploads_;  // sends reports left by earlier runs; joined before the reporter goes
  std::unique_ptr<sound::CardSounds> sounds_;
  GtkCssProvider* css_ = nullptr;
  std::unique_ptr<Navigator> navigator_;
  std::unique_ptr<QuietNote> quietNote_;  // tells that the settings could not be saved or a link not opened
  ScreenFactories screens_;
  ShellContext context_;
  i18n::Language language_ = i18n::Language::english;
  bool onlineMatch_ = false;
  AppSettings::Subscription settingsWatch_;
  GtkWidget* root_ = nullptr;
};

}  // namespace
}  // namespace tamrik::ui

extern "C" __attribute__((visibility("default"))) int tamrik_app_main(const TamrikAppLaunch* launch) {
  using tamrik::ui::App;
  if (!launch || !launch->view) return 1;
  try {
    auto* app = new App(*launch);
    // The app goes with the view: the runner's window closing ends it.
    g_signal_connect_data(launch->view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                            delete static_cast<App*>(data);
                          }),
                          app, nullptr, GConnectFlags(0));
    app->start();
    return 0;
  } catch (const std::exception& error) {
    g_warning("the app could not start: %s", error.what());
    return 1;
  }
}
