/*
 * Shows modal overlays and turns each way they can end into one awaited result. A `show` call
 * creates a shared DialogAnswer, builds the panel with callbacks that reach the answer, has `open`
 * stack backdrop and panel and pass them to the navigator, then suspends in `await` until the
 * promise completes. The strong references to the answer live in the coroutine frames, while
 * widgets and navigator callbacks hold weak ones, so a callback that runs after the answer has
 * gone does nothing. Buttons, backdrop click, navigator callbacks and widget destruction all end
 * in `DialogAnswer::give`.
 */
#include "ui/shell/dialogs.h"

#include <memory>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/promise.h"
#include "ui/shell/backdrop.h"
#include "ui/shell/buttons.h"
#include "ui/shell/navigator.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui {
namespace {

// Used as a size request, so it is the panel's minimum width; wider content still makes it grow.
constexpr int kPanelWidth = 420;
constexpr int kViewMargin = 24;
// Object-data key under which `open` leaves the blurred image for `drawBackdrop`.
constexpr char kBackdropKey[] = "tamrik-backdrop";

// The answer of one open dialog: given once, by a button, a dismissal or the dialog's going away.
struct DialogAnswer {
  Navigator* navigator = nullptr;
  // Null until `open` has built the overlay, and null again once the overlay is being removed or
  // destroyed.
  GtkWidget* dialog = nullptr;
  Promise<bool> promise;

  bool answered = false;

  // Removing the dialog destroys it, which answers again as dismissed: the first answer wins.
  void give(bool value) {
    // The flag is set before the overlay is removed because removal re-enters this method. On a
    // confirm tap, give(true) removes the overlay, the destroy handler calls give(false), and that
    // inner call returns here, so the promise still gets true.
    if (std::exchange(answered, true)) return;
    GtkWidget* widget = std::exchange(dialog, nullptr);
    if (widget) navigator->removeOverlay(widget);
    // Completed last, so code resumed by the answer runs after the overlay's removal. Callers keep
    // a locked shared_ptr during the call, so this object outlives a coroutine that finishes
    // meanwhile.
    promise.complete(value);
  }
};

gboolean drawBackdrop(GtkWidget* area, cairo_t* cr, gpointer) {
  auto* backdrop = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), kBackdropKey));
  const double width = gtk_widget_get_allocated_width(area);
  const double height = gtk_widget_get_allocated_height(area);
  if (backdrop) {
    const int backdropWidth = cairo_image_surface_get_width(backdrop);
    const int backdropHeight = cairo_image_surface_get_height(backdrop);
    cairo_save(cr);
    // The image is stretched to the widget on each axis separately, so it keeps filling the view
    // after a resize: an image 200 pixels wide in an area 800 wide is scaled by 4.
    cairo_scale(cr, width / backdropWidth, height / backdropHeight);
    cairo_set_source_surface(cr, backdrop, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Repeats the edge pixels outwards; otherwise the bilinear filter would blend the borders with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Outside the branch above, so the page is dimmed even when there is no image.
  cairo_set_source_rgba(cr, 0, 0, 0, kBackdropDarkening);
  cairo_paint(cr);
  return TRUE;
}

GtkWidget* textLabel(const std::string& text, const char* styleClass, double lineHeight) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 36);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), styleClass);
  // A `lineHeight` of 0 keeps the font's own spacing; a positive value is a factor of it, such as
  // 1.35 for body text.
  if (lineHeight > 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    // The list takes ownership of the attribute, and the label takes its own reference to the
    // list, so only the list is released here.
    pango_attr_list_insert(attributes, pango_attr_line_height_new(lineHeight));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  return label;
}

// The panel of the two fixed dialogs: title, body, the given buttons.
GtkWidget* textPanel(const std::string& title, const std::string& body, GtkWidget* buttons) {
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), style::kPanel);
  gtk_widget_set_size_request(panel, kPanelWidth, -1);
  gtk_box_pack_start(GTK_BOX(panel), textLabel(title, style::kDialogTitle, 0), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(panel), textLabel(body, style::kDialogBody, 1.35), FALSE, FALSE, 0);
  gtk_widget_set_margin_top(buttons, 8);
  gtk_box_pack_start(GTK_BOX(panel), buttons, FALSE, FALSE, 0);
  return panel;
}

// Builds the dialog (backdrop and the centred panel) and opens it; the debug log names it by its title.
void open(const ShellContext& context, const std::shared_ptr<DialogAnswer>& answer, GtkWidget* panel,
          std::string_view title) {
  Navigator& navigator = *context.navigator;
  GtkWidget* root = gtk_overlay_new();
  log::debug("dialog shown: " + std::string(title));

  // The backdrop: the page as it looks now, blurred and tinted, darkened; a click on it dismisses.
  GtkWidget* backdropBox = gtk_event_box_new();
  GtkWidget* backdropArea = gtk_drawing_area_new();
  // Taken before the overlay is added, so the dialog does not appear in its own backdrop.
  cairo_surface_t* snapshot = navigator.snapshotPages();
  // The drawing area owns the blurred surface and destroys it with itself; the plain snapshot is
  // released separately below.
  g_object_set_data_full(G_OBJECT(backdropArea), kBackdropKey, makeBackdrop(snapshot),
                         [](gpointer surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); });
  cairo_surface_destroy(snapshot);
  g_signal_connect(backdropArea, "draw", G_CALLBACK(drawBackdrop), nullptr);
  gtk_container_add(GTK_CONTAINER(backdropBox), backdropArea);
  gtk_container_add(GTK_CONTAINER(root), backdropBox);
  std::weak_ptr<DialogAnswer> weak = answer;
  // GTK passes handlers a bare pointer, so the weak reference lives on the heap; the closure's
  // notify deletes it when the handler is disconnected.
  auto* dismissOnClick = new std::weak_ptr<DialogAnswer>(weak);
  g_signal_connect_data(
      backdropBox, "button-release-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
        // Other buttons are left unhandled, so their events travel on to the parent widgets.
        if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
        if (auto live = static_cast<std::weak_ptr<DialogAnswer>*>(data)->lock()) live->give(false);
        return TRUE;
      }),
      dismissOnClick, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DialogAnswer>*>(data); },
      GConnectFlags(0));

  // The panel: title, body, buttons; it swallows its own clicks.
  GtkWidget* panelBox = gtk_event_box_new();
  gtk_widget_set_halign(panelBox, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(panelBox, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(panelBox, kViewMargin);
  gtk_widget_set_margin_end(panelBox, kViewMargin);
  gtk_widget_add_events(panelBox, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(panelBox, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer) { return TRUE; }),
                   nullptr);
  gtk_widget_set_name(panelBox, "dialog-panel");
  gtk_container_add(GTK_CONTAINER(panelBox), panel);
  gtk_overlay_add_overlay(GTK_OVERLAY(root), panelBox);
  gtk_widget_show_all(root);

  // Set before the navigator gets the overlay, so an answer from any of its callbacks can already
  // remove it.
  answer->dialog = root;
  // When the dialog goes with the view, it answers as dismissed.
  auto* onDestroy = new std::weak_ptr<DialogAnswer>(weak);
  g_signal_connect_data(
      root, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        if (auto live = static_cast<std::weak_ptr<DialogAnswer>*>(data)->lock()) {
          // The widget is already being destroyed, so it is forgotten first; `give` then skips the
          // navigator and only completes the promise.
          live->dialog = nullptr;
          live->give(false);
        }
      }),
      onDestroy, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DialogAnswer>*>(data); },
      GConnectFlags(0));
  navigator.addOverlay(root, [weak] {
    if (auto live = weak.lock()) live->give(false);
  }, [weak] {
    if (auto live = weak.lock()) live->give(true);
  });
}

// The answer is taken by value so that this coroutine's frame keeps it, and the promise inside it,
// alive while suspended.
Task<bool> await(std::shared_ptr<DialogAnswer> answer) {
  Future<bool> future = answer->promise.future();
  const bool result = co_await future;
  co_return result;
}

}  // namespace

// The parameters are values because the coroutine's frame must own them for as long as the dialog
// is open.
Task<bool> ConfirmDialog::show(ShellContext context, std::string title, std::string body, std::string confirmLabel) {
  auto answer = std::make_shared<DialogAnswer>();
  answer->navigator = context.navigator;
  std::weak_ptr<DialogAnswer> weak = answer;
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(buttons), MenuButton::create(confirmLabel, [weak] {
                       if (auto live = weak.lock()) live->give(true);
                     }),
                     FALSE, FALSE, 0);
  GtkWidget* cancel = gtk_button_new_with_label(std::string(i18n::label(context.language, i18n::Label::confirmCancel)).c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(cancel), style::kTextButton);
  gtk_widget_set_name(cancel, "dialog-cancel");
  gtk_widget_set_halign(cancel, GTK_ALIGN_CENTER);
  // Keeps keyboard focus off cancel, so Tab does not stop here.
  gtk_widget_set_can_focus(cancel, FALSE);
  auto* onCancel = new std::weak_ptr<DialogAnswer>(weak);
  g_signal_connect_data(
      cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        if (auto live = static_cast<std::weak_ptr<DialogAnswer>*>(data)->lock()) live->give(false);
      }),
      onCancel, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DialogAnswer>*>(data); },
      GConnectFlags(0));
  gtk_box_pack_start(GTK_BOX(buttons), cancel, FALSE, FALSE, 0);
  open(context, answer, textPanel(title, body, buttons), title);
  Task<bool> waiting = await(answer);
  const bool confirmed = co_await std::move(waiting);
  co_return confirmed;
}

// Whether the button or a dismissal ended the dialog makes no difference here, so the awaited bool
// is dropped.
Task<void> NoticeDialog::show(ShellContext context, std::string title, std::string body) {
  auto answer = std::make_shared<DialogAnswer>();
  answer->navigator = context.navigator;
  std::weak_ptr<DialogAnswer> weak = answer;
  GtkWidget* button = MenuButton::create(std::string(i18n::label(context.language, i18n::Label::noticeDismiss)), [weak] {
    if (auto live = weak.lock()) live->give(true);
  });
  open(context, answer, textPanel(title, body, button), title);
  Task<bool> waiting = await(answer);
  co_await std::move(waiting);
}

Task<void> PanelDialog::show(ShellContext context, PanelBuilder buildPanel) {
  auto answer = std::make_shared<DialogAnswer>();
  answer->navigator = context.navigator;
  std::weak_ptr<DialogAnswer> weak = answer;
  // The closer holds a weak reference, so a panel may keep it for longer than the dialog lasts;
  // calling it again after closing has no effect.
  GtkWidget* panel = buildPanel([weak] {
    if (auto live = weak.lock()) live->give(true);
  });
  open(context, answer, panel, "panel");
  Task<bool> waiting = await(answer);
  co_await std::move(waiting);
}

}  // namespace tamrik::ui
