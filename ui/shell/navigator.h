// Navigator: the stack of pages in the app's view, with named routes, page transitions, the page that
// slides in from the left over the current one, the back action and the overlay layer for dialogs.
//
// Pages are GtkWidgets. A pushed page is shown above the one below it; popping it destroys it, which
// ends its objects (see ScreenFactories). Each push answers a Task that completes when that page has
// been popped, so the pusher can act "when it closes". Every async step of a page holds the page's
// stop (`pageStop`) and checks it after each wait before touching the page.
//
// Language: the app rebuilds its root in a new language (replaceRoot) and tells the pages above it
// (changeLanguage), each of which writes its texts again in place: a page keeps its state (a running
// match, an open menu) across the change.
//
// Back action: Escape, or the mouse's back button, anywhere in the view. It calls the top page's back
// handler when it has one (set with setBackHandler), otherwise pops the top page; the root page is
// never popped by back. Return while a dialog is open goes first to the focused widget (a focused
// button answers for itself), then to the dialog's accept action.
//
// UI thread only. The navigator outlives every page (it owns the stack).
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_loop.h"
#include "base/promise.h"
#include "base/stop.h"
#include "base/task.h"
#include "i18n/catalog.h"

namespace tamrik::ui {

// The stop of a page's lifetime: requested the moment the navigator pops the page (before its closing
// transition has run) or the page's widget is destroyed. Any widget may have one; once requested it
// stays requested.
StopToken pageStop(GtkWidget* page);

enum class PageTransition {
  slide,      // the new page slides in from the right, back slides it out
  crossfade,
  slideInFromLeft,  // the menu over a match: offset (-1, 0) → (0, 0), 220 ms in, 260 ms out, ease-out-cubic
};

// The window-wide shortcuts a desktop player tries first (Ctrl+Z belongs to the game screen's keys).
enum class Shortcut { none, newGame, rules, quit };
// Ctrl+N new game, F1 rules, Ctrl+Q quit; none for any other key or modifier mix.
Shortcut shortcutFor(guint keyval, GdkModifierType state);

class Navigator {
 public:
  using RouteBuilder = std::function<GtkWidget*()>;

  explicit Navigator(EventLoop& loop);
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  // The widget to put in the view: an overlay holding the pages and, above them, open dialogs.
  GtkWidget* widget() const { return overlay_; }

  // Named routes ("/", "/game", ...). The root "/" is shown by showRoot.
  void addRoute(std::string name, RouteBuilder builder);
  bool hasRoute(const std::string& name) const;

  // Makes `page` the first page (the root); it is never popped.
  void showRoot(GtkWidget* page);
  // Puts `page` in the root's place (a rebuilt root), leaving the pages above it as they are.
  void replaceRoot(GtkWidget* page);

  // Pushes `page` (or the page of route `name`) and completes when it has been popped. Named pushes of
  // an unknown route complete at once. The returned task may be dropped: the page stays pushed.
  // `name` only labels the page in onNavigate.
  Task<void> push(GtkWidget* page, PageTransition transition = PageTransition::slide, std::string name = "page");
  Task<void> pushNamed(std::string name);

  // Pops the top page (never the root). Its push completes after its closing transition has begun.
  void pop();
  // Pops `page` if it is the top page; false otherwise.
  bool popPage(GtkWidget* page);
  // Pops every page above the root.
  void popToRoot();
  // Pushes the page of route `name` and removes every page but the root below it.
  void replaceAboveRoot(std::string name);

  // Runs `handler` in place of popping when back is asked while `page` is on top (kept on the widget).
  void setBackHandler(GtkWidget* page, std::function<void()> handler);
  // The back action (what Escape and the mouse back button do).
  void back();

  // Runs `handler` with the new language when changeLanguage is called while `page` is pushed (kept on
  // the widget, like the back handler).
  void setLanguageHandler(GtkWidget* page, std::function<void(i18n::Language)> handler);
  // Calls the language handlers of the pages above the root, bottom up. The root has none: it is
  // rebuilt in the new language instead.
  void changeLanguage(i18n::Language language);

  GtkWidget* topPage() const;
  // The top page's route name (or the label it was pushed with); empty when there is no page.
  std::string topPageName() const;
  GtkWidget* rootPage() const { return pages_.empty() ? nullptr : pageWidget(0); }
  std::size_t depth() const { return pages_.size(); }

  // Dialog layer: adds `dialog` above every page (filling the view) / removes and destroys it. While
  // a dialog is open the back action calls its `onBack` instead, and Return its `onAccept`. A dialog
  // left open when the navigator goes is destroyed with it.
  void addOverlay(GtkWidget* dialog, std::function<void()> onBack, std::function<void()> onAccept = {});
  void removeOverlay(GtkWidget* dialog);
  // The pages' current look as an image of the view's size (for the dialogs' backdrop).
  cairo_surface_t* snapshotPages() const;

  EventLoop& loop() const { return loop_; }

  // Called after every push and pop with the route name (or "page") and "push"/"pop"; for the crash
  // reports' navigation breadcrumbs and the debug log.
  std::function<void(std::string_view action, std::string_view page)> onNavigate;
  // Called for a shortcut key pressed while no dialog is open.
  std::function<void(Shortcut)> onShortcut;

 private:
  struct Page;
  Task<void> pushPage(GtkWidget* page, std::string name, PageTransition transition);
  GtkWidget* pageWidget(std::size_t index) const;
  void showTop(PageTransition transition, bool opening);
  void destroyLeavingWhenStill();
  static void onHierarchyChanged(GtkWidget* overlay, GtkWidget* previous, gpointer);
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer overlay);
  static gboolean onButton(GtkWidget*, GdkEventButton* event, gpointer overlay);
  static void onTransitionRunning(GObject*, GParamSpec*, gpointer self);

  EventLoop& loop_;
  GtkWidget* overlay_ = nullptr;  // holds a ref
  GtkWidget* stack_ = nullptr;
  std::vector<std::unique_ptr<Page>> pages_;
  std::map<std::string, RouteBuilder> routes_;
  std::vector<GtkWidget*> leaving_;  // popped pages still sliding out; destroyed when it ends
  struct Overlay {
    GtkWidget* widget;
    std::function<void()> onBack;
    std::function<void()> onAccept;
    GtkWidget* previousFocus;  // the window's focus when the dialog opened (a reference), or null
  };
  std::vector<Overlay> overlays_;
  int nextPageNumber_ = 0;
};

}  // namespace tamrik::ui
