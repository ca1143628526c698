/*
 * Keeps an ordered list of page records in step with a GtkStack that shows the last of them, and
 * layers dialogs over that stack in a GtkOverlay. A push adds a record and waits on its promise; a
 * pop takes the record out, requests the page's stop, parks the widget until the stack stops
 * animating, and completes the promise last. Key and mouse events arrive from the enclosing window
 * and find the navigator through data on the overlay. Page and dialog handlers may re-enter the
 * navigator, so they are copied before they are called.
 */
#include "ui/shell/navigator.h"

#include <algorithm>

#include "base/log.h"

namespace tamrik::ui {
namespace {

constexpr char kStopKey[] = "tamrik-page-stop";
constexpr char kNavigatorKey[] = "tamrik-navigator";
constexpr char kBackHandlerKey[] = "tamrik-back-handler";
constexpr char kLanguageHandlerKey[] = "tamrik-language-handler";
constexpr guint kSlideMilliseconds = 250;
constexpr guint kCrossfadeMilliseconds = 200;
constexpr guint kSlideInOpenMilliseconds = 220;
constexpr guint kSlideInCloseMilliseconds = 260;
constexpr guint kMouseBackButton = 8;

// Declared ahead because the destroy handler below calls it, while it in turn needs
// pageStopSource.
void endPage(GtkWidget* widget);

// The page's stop source, kept on the widget until it is finalized (its tokens outlive it).
StopSource& pageStopSource(GtkWidget* page) {
  // Created on first use, by whichever comes first: a token request or the page's end. If the page
  // ends first, the source is made and stopped at once, so a token taken later is already stopped.
  auto* source = static_cast<StopSource*>(g_object_get_data(G_OBJECT(page), kStopKey));
  if (!source) {
    source = new StopSource;
    g_object_set_data_full(G_OBJECT(page), kStopKey, source, [](gpointer data) { delete static_cast<StopSource*>(data); });
    // Connected only when the source is created, so a widget gets this handler once. Destroy is
    // emitted before finalization frees the source, so the request still has something to act on.
    g_signal_connect(page, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) { endPage(widget); }), nullptr);
  }
  return *source;
}

void endPage(GtkWidget* widget) { pageStopSource(widget).request_stop(); }

}  // namespace

StopToken pageStop(GtkWidget* page) { return pageStopSource(page).get_token(); }

struct Navigator::Page {
  GtkWidget* widget;  // holds a ref
  std::string name;
  PageTransition transition;
  Promise<void> closed;
};

Navigator::Navigator(EventLoop& loop) : loop_(loop) {
  overlay_ = gtk_overlay_new();
  g_object_ref_sink(overlay_);
  // Lets the static event handlers reach this object from the overlay; the destructor sets it to
  // null, and they then ignore the event.
  g_object_set_data(G_OBJECT(overlay_), kNavigatorKey, this);
  stack_ = gtk_stack_new();
  // Sizes the stack by the visible page instead of by the largest one it holds.
  gtk_stack_set_homogeneous(GTK_STACK(stack_), FALSE);
  gtk_stack_set_interpolate_size(GTK_STACK(stack_), FALSE);
  g_signal_connect(stack_, "notify::transition-running", G_CALLBACK(onTransitionRunning), this);
  gtk_container_add(GTK_CONTAINER(overlay_), stack_);
  gtk_widget_show(stack_);
  gtk_widget_show(overlay_);
  // Back comes from the whole window: keys go to whatever has the focus.
  g_signal_connect(overlay_, "hierarchy-changed", G_CALLBACK(onHierarchyChanged), nullptr);
}

// Cuts the event paths first, then empties each list before tearing down what was in it, so that
// code run by the teardown sees no pages and no dialogs. The page references are dropped only
// after the overlay is destroyed, which keeps those widgets valid throughout.
Navigator::~Navigator() {
  g_object_set_data(G_OBJECT(overlay_), kNavigatorKey, nullptr);
  g_signal_handlers_disconnect_by_data(stack_, this);
  std::vector<std::unique_ptr<Page>> pages = std::move(pages_);
  pages_.clear();
  for (auto& page : pages) endPage(page->widget);
  // Only the reference is dropped: these widgets are still children of the stack and are destroyed
  // with the overlay below.
  for (GtkWidget* widget : leaving_) g_object_unref(widget);
  leaving_.clear();
  // Open dialogs go first, answering as dismissed to waiters that find their pages gone.
  std::vector<Overlay> overlays = std::move(overlays_);
  overlays_.clear();
  for (Overlay& overlay : overlays) {
    gtk_widget_destroy(overlay.widget);
    if (overlay.previousFocus) g_object_unref(overlay.previousFocus);
  }
  gtk_widget_destroy(overlay_);
  g_object_unref(overlay_);
  for (auto& page : pages) g_object_unref(page->widget);
  // Promises of pages still pushed go unanswered here, which fails their pushers' waits.
}

void Navigator::addRoute(std::string name, RouteBuilder builder) { routes_[std::move(name)] = std::move(builder); }

bool Navigator::hasRoute(const std::string& name) const { return routes_.contains(name); }

void Navigator::showRoot(GtkWidget* page) {
  g_object_ref_sink(page);
  // Goes in at the front, so pages pushed before the root stay above it; the root is then made
  // visible only when it is the sole page.
  pages_.insert(pages_.begin(), std::make_unique<Page>(Page{page, "/", PageTransition::crossfade, {}}));
  gtk_stack_add_named(GTK_STACK(stack_), page, ("page" + std::to_string(nextPageNumber_++)).c_str());
  gtk_widget_show(page);
  if (pages_.size() == 1) showTop(PageTransition::crossfade, true);
}

void Navigator::replaceRoot(GtkWidget* page) {
  if (pages_.empty()) {
    showRoot(page);
    return;
  }
  g_object_ref_sink(page);
  // Only the widget in the record changes, so the root's name, the depth and the pages above are
  // untouched.
  GtkWidget* old = std::exchange(pages_.front()->widget, page);
  gtk_stack_add_named(GTK_STACK(stack_), page, ("page" + std::to_string(nextPageNumber_++)).c_str());
  gtk_widget_show(page);
  if (pages_.size() == 1) {
    // With the root in view, the new one is swapped in without animation, and before the old one
    // is destroyed, so the stack is not left without a visible child. With pages above, the
    // visible child stays as it is.
    gtk_stack_set_transition_type(GTK_STACK(stack_), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_stack_set_visible_child(GTK_STACK(stack_), page);
  }
  endPage(old);
  gtk_widget_destroy(old);
  g_object_unref(old);
}

Task<void> Navigator::push(GtkWidget* page, PageTransition transition, std::string name) {
  return pushPage(page, std::move(name), transition);
}

Task<void> Navigator::pushPage(GtkWidget* page, std::string name, PageTransition transition) {
  g_object_ref_sink(page);
  pages_.push_back(std::make_unique<Page>(Page{page, std::move(name), transition, {}}));
  // The coroutine waits on its own future and touches no member afterwards, so it can resume when
  // its record has already left the list.
  Future<void> closed = pages_.back()->closed.future();
  // The running number keeps child names unique within the stack even when the same route is
  // pushed twice.
  gtk_stack_add_named(GTK_STACK(stack_), page, ("page" + std::to_string(nextPageNumber_++)).c_str());
  // GtkStack switches only to a child that is itself visible, so this must come before showTop.
  gtk_widget_show(page);
  showTop(transition, true);
  if (onNavigate) onNavigate("push", pages_.back()->name);
  co_await closed;
}

Task<void> Navigator::pushNamed(std::string name) {
  const auto route = routes_.find(name);
  if (route == routes_.end()) {
    log::warning("no such route: " + name);
    co_return;
  }
  GtkWidget* page = route->second();
  Task<void> shown = pushPage(page, name, PageTransition::slide);
  co_await std::move(shown);
}

// Makes the last record's page the visible child, so the list must be updated first and must not
// be empty. Closing uses the opposite direction of opening: a slide that came in leftwards goes
// out rightwards.
void Navigator::showTop(PageTransition transition, bool opening) {
  GtkStackTransitionType type = GTK_STACK_TRANSITION_TYPE_NONE;
  guint duration = 0;
  switch (transition) {
    case PageTransition::slide:
      type = opening ? GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT : GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT;
      duration = kSlideMilliseconds;
      break;
    case PageTransition::crossfade:
      type = GTK_STACK_TRANSITION_TYPE_CROSSFADE;
      duration = kCrossfadeMilliseconds;
      break;
    case PageTransition::slideInFromLeft:
      // GtkStack eases its slides with the ease-out cubic, the curve this page is specified with.
      type = opening ? GTK_STACK_TRANSITION_TYPE_OVER_RIGHT : GTK_STACK_TRANSITION_TYPE_UNDER_LEFT;
      duration = opening ? kSlideInOpenMilliseconds : kSlideInCloseMilliseconds;
      break;
  }
  // Duration and type are set first because changing the visible child starts the transition with
  // whatever is set then.
  gtk_stack_set_transition_duration(GTK_STACK(stack_), duration);
  gtk_stack_set_transition_type(GTK_STACK(stack_), type);
  gtk_stack_set_visible_child(GTK_STACK(stack_), pages_.back()->widget);
  // When no animation starts, for instance with animations turned off, no end of transition is
  // signalled, so popped pages are destroyed here.
  destroyLeavingWhenStill();
}

void Navigator::pop() {
  if (pages_.size() <= 1) return;
  // With root, A, B, this takes B out and shows A using B's own transition reversed. The local
  // owns the record to the end of the call, and the widget's reference passes to leaving_.
  std::unique_ptr<Page> page = std::move(pages_.back());
  pages_.pop_back();
  endPage(page->widget);
  // Must precede showTop, which destroys the parked widgets right away if nothing animates.
  leaving_.push_back(page->widget);
  showTop(page->transition, false);
  if (onNavigate) onNavigate("pop", page->name);
  // Last, because the pusher's continuation may push or pop again.
  page->closed.complete();
}

// Lets a page close itself without closing another that has since been pushed over it.
bool Navigator::popPage(GtkWidget* page) {
  if (pages_.size() <= 1 || pages_.back()->widget != page) return false;
  pop();
  return true;
}

void Navigator::popToRoot() {
  if (pages_.size() <= 1) return;
  // Filled from the top down: root, A, B gives B, A. The front is thus the page in view, whose
  // transition is the only one played, and a single "pop" to "/" is reported.
  std::vector<std::unique_ptr<Page>> popped;
  while (pages_.size() > 1) {
    popped.push_back(std::move(pages_.back()));
    pages_.pop_back();
  }
  for (auto& page : popped) {
    endPage(page->widget);
    leaving_.push_back(page->widget);
  }
  showTop(popped.front()->transition, false);
  if (onNavigate) onNavigate("pop", "/");
  for (auto& page : popped) page->closed.complete();
}

void Navigator::replaceAboveRoot(std::string name) {
  const auto route = routes_.find(name);
  if (route == routes_.end()) return;
  // Built while the old pages are still in place; an unknown route has already returned with
  // nothing changed.
  GtkWidget* page = route->second();
  std::vector<std::unique_ptr<Page>> below;
  while (pages_.size() > 1) {
    below.push_back(std::move(pages_.back()));
    pages_.pop_back();
  }
  // Root, A, B becomes root, new page, and only a "push" is reported. The old pages are destroyed
  // directly instead of being parked, and their pushers resume last, when the new page is already
  // on top.
  pushPage(page, name, PageTransition::slide).detach();
  for (auto& old : below) {
    endPage(old->widget);
    gtk_widget_destroy(old->widget);
    g_object_unref(old->widget);
  }
  for (auto& old : below) old->closed.complete();
}

void Navigator::setBackHandler(GtkWidget* page, std::function<void()> handler) {
  // Setting a handler again frees the previous one. An empty function makes back pop as if none
  // were set.
  g_object_set_data_full(G_OBJECT(page), kBackHandlerKey, new std::function<void()>(std::move(handler)),
                         [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void Navigator::back() {
  if (!overlays_.empty()) {
    // An open dialog takes the back action even without an onBack, so the page below never sees
    // it. The copy keeps the function alive if it removes its own dialog.
    if (auto onBack = overlays_.back().onBack) onBack();
    return;
  }
  if (pages_.empty()) return;
  if (auto* stored = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(pages_.back()->widget), kBackHandlerKey))) {
    std::function<void()> handler = *stored;  // the handler may replace or drop itself
    if (handler) {
      handler();
      return;
    }
  }
  pop();
}

void Navigator::setLanguageHandler(GtkWidget* page, std::function<void(i18n::Language)> handler) {
  g_object_set_data_full(G_OBJECT(page), kLanguageHandlerKey, new std::function<void(i18n::Language)>(std::move(handler)),
                         [](gpointer data) { delete static_cast<std::function<void(i18n::Language)>*>(data); });
}

void Navigator::changeLanguage(i18n::Language language) {
  // The pages of now, held: a handler may push or pop, and a page popped meanwhile is left out.
  std::vector<GtkWidget*> pages;
  // Starts at 1 to skip the root. Pages pushed by a handler during the loop are not visited.
  for (std::size_t i = 1; i < pages_.size(); ++i) pages.push_back(static_cast<GtkWidget*>(g_object_ref(pages_[i]->widget)));
  for (GtkWidget* page : pages) {
    const bool pushed = std::any_of(pages_.begin(), pages_.end(), [&](const auto& p) { return p->widget == page; });
    auto* stored = static_cast<std::function<void(i18n::Language)>*>(g_object_get_data(G_OBJECT(page), kLanguageHandlerKey));
    if (pushed && stored && *stored) {
      std::function<void(i18n::Language)> handler = *stored;
      // A failing page is logged and the remaining ones still get the new language.
      try {
        handler(language);
      } catch (const std::exception& error) {
        log::error(std::string("language change failed: ") + error.what());
      }
    }
    g_object_unref(page);
  }
}

GtkWidget* Navigator::topPage() const { return pages_.empty() ? nullptr : pages_.back()->widget; }

std::string Navigator::topPageName() const { return pages_.empty() ? std::string() : pages_.back()->name; }

GtkWidget* Navigator::pageWidget(std::size_t index) const { return pages_.at(index)->widget; }

void Navigator::addOverlay(GtkWidget* dialog, std::function<void()> onBack, std::function<void()> onAccept) {
  // Keys stay in the dialog: the pages under it leave the focus chain, Tab starts at the dialog's
  // first button, and the focus goes back where it was when the dialog closes.
  GtkWidget* toplevel = gtk_widget_get_toplevel(overlay_);
  // Read before the stack is made insensitive, which would take the focus away from a widget in
  // it. Outside a window the toplevel is not a GtkWindow, and there is no focus to remember.
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  overlays_.push_back({dialog, std::move(onBack), std::move(onAccept), focus ? GTK_WIDGET(g_object_ref(focus)) : nullptr});
  gtk_widget_set_sensitive(stack_, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), dialog);
  gtk_widget_show(dialog);
  gtk_widget_child_focus(dialog, GTK_DIR_TAB_FORWARD);
}

void Navigator::removeOverlay(GtkWidget* dialog) {
  const auto found = std::find_if(overlays_.begin(), overlays_.end(), [&](const Overlay& o) { return o.widget == dialog; });
  // A dialog already removed is ignored, so a second call does nothing.
  if (found == overlays_.end()) return;
  GtkWidget* previousFocus = found->previousFocus;
  overlays_.erase(found);
  gtk_widget_destroy(dialog);
  // Pages become usable again only when the last dialog has gone, and before the focus check
  // below, which needs a sensitive widget.
  if (overlays_.empty()) gtk_widget_set_sensitive(stack_, TRUE);
  if (previousFocus) {
    // The remembered widget may have left the window with its page, or still lie under another
    // dialog; the focus is then left alone.
    if (gtk_widget_get_toplevel(previousFocus) == gtk_widget_get_toplevel(overlay_) && gtk_widget_is_sensitive(previousFocus)) {
      gtk_widget_grab_focus(previousFocus);
    }
    g_object_unref(previousFocus);
  }
}

// Draws only the stack, so open dialogs are not in the image. A 400 by 300 view at scale 2 gives
// an 800 by 600 surface that is still drawn in logical units. The caller owns the surface.
cairo_surface_t* Navigator::snapshotPages() const {
  const int width = std::max(1, gtk_widget_get_allocated_width(stack_));
  const int height = std::max(1, gtk_widget_get_allocated_height(stack_));
  const int scale = std::max(1, gtk_widget_get_scale_factor(stack_));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(stack_, cr);
  cairo_destroy(cr);
  return surface;
}

void Navigator::destroyLeavingWhenStill() {
  if (gtk_stack_get_transition_running(GTK_STACK(stack_))) return;
  // Moved out first, so a nested call during the destruction finds an empty list and cannot
  // destroy a widget twice.
  std::vector<GtkWidget*> leaving = std::move(leaving_);
  leaving_.clear();
  for (GtkWidget* widget : leaving) {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
}

void Navigator::onTransitionRunning(GObject*, GParamSpec*, gpointer self) {
  static_cast<Navigator*>(self)->destroyLeavingWhenStill();
}

void Navigator::onHierarchyChanged(GtkWidget* overlay, GtkWidget*, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(overlay);
  // Skips an overlay not yet in a window, and a window already connected, where a second set of
  // handlers would make one key press go back twice.
  if (!GTK_IS_WINDOW(toplevel) || g_object_get_data(G_OBJECT(overlay), "tamrik-back-connected") == toplevel) return;
  g_object_set_data(G_OBJECT(overlay), "tamrik-back-connected", toplevel);
  gtk_widget_add_events(toplevel, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK);
  // Tied to the overlay: the handlers go when it is finalized.
  g_signal_connect_object(toplevel, "key-press-event", G_CALLBACK(onKey), overlay, GConnectFlags(0));
  g_signal_connect_object(toplevel, "button-press-event", G_CALLBACK(onButton), overlay, GConnectFlags(0));
}

Shortcut shortcutFor(guint keyval, GdkModifierType state) {
  // Drops lock bits, so Ctrl+N works with Num Lock on, while Ctrl+Shift+N matches nothing.
  // Lowering the key below covers Caps Lock, which delivers N instead of n.
  const GdkModifierType modifiers =
      GdkModifierType(state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK));
  if (modifiers == 0 && keyval == GDK_KEY_F1) return Shortcut::rules;
  if (modifiers != GDK_CONTROL_MASK) return Shortcut::none;
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_n: return Shortcut::newGame;
    case GDK_KEY_q: return Shortcut::quit;
    default: return Shortcut::none;
  }
}

// Runs before the window passes the key to the focused widget: TRUE consumes it, FALSE lets it
// travel on.
gboolean Navigator::onKey(GtkWidget* window, GdkEventKey* event, gpointer overlay) {
  auto* self = static_cast<Navigator*>(g_object_get_data(G_OBJECT(overlay), kNavigatorKey));
  if (!self) return FALSE;
  const Shortcut shortcut = shortcutFor(event->keyval, GdkModifierType(event->state));
  const bool accept = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  const bool dialogOpen = !self->overlays_.empty();
  if (shortcut != Shortcut::none && !dialogOpen && self->onShortcut) {
    // Exceptions are caught in these handlers because they must not unwind through GTK's C frames.
    try {
      self->onShortcut(shortcut);
    } catch (const std::exception& error) {
      log::error(std::string("shortcut failed: ") + error.what());
    }
    return TRUE;
  }
  // Past this line an accept key implies an open dialog, so overlays_.back() is valid below.
  if (event->keyval != GDK_KEY_Escape && !(accept && dialogOpen)) return FALSE;
  // A button the player focused by keyboard in the dialog answers Return itself (Cancel stays Cancel).
  if (accept && GTK_IS_WINDOW(window) && gtk_window_get_focus_visible(GTK_WINDOW(window))) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focus && gtk_widget_is_ancestor(focus, self->overlays_.back().widget) &&
        gtk_window_propagate_key_event(GTK_WINDOW(window), event)) {
      return TRUE;
    }
  }
  try {
    if (!accept) {
      self->back();
    } else if (auto onAccept = self->overlays_.back().onAccept) {
      onAccept();
    }
  } catch (const std::exception& error) {
    log::error(std::string("back action failed: ") + error.what());
  }
  return TRUE;
}

gboolean Navigator::onButton(GtkWidget*, GdkEventButton* event, gpointer overlay) {
  auto* self = static_cast<Navigator*>(g_object_get_data(G_OBJECT(overlay), kNavigatorKey));
  // A double click also sends a separate double-press event; ignoring it makes two clicks go back
  // twice, not three times.
  if (!self || event->type != GDK_BUTTON_PRESS || event->button != kMouseBackButton) return FALSE;
  try {
    self->back();
  } catch (const std::exception& error) {
    log::error(std::string("back action failed: ") + error.what());
  }
  return TRUE;
}

}  // namespace tamrik::ui
