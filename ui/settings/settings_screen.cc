/*
 * Builds the settings page and keeps its controls equal to the stored settings. A user's change
 * travels from the GTK signal through controlChanged to the control's change function, which
 * writes to AppSettings or asks SettingsActions. The settings' notification then comes back
 * through settingsChanged to sync, which writes the stored values into the widgets while syncing_
 * keeps their signals from being taken for user input. A change of language replaces the content
 * from an idle callback. The page widget owns the screen object, so callbacks held outside the
 * page's rows use weak pointers.
 */
#include "ui/settings/settings_screen.h"

#include <memory>
#include <utility>
#include <vector>

#include "ui/settings/about_dialog.h"
#include "ui/settings/page_frame.h"
#include "ui/shell/theme_palette.h"

namespace tamrik::ui::settings {
namespace {

using i18n::Label;
using i18n::Text;

// Has to be owned by a shared_ptr: settingsChanged takes weak_from_this for its idle callback, and
// without an owner that pointer would be empty and the rebuild would do nothing.
class SettingsScreen : public std::enable_shared_from_this<SettingsScreen> {
 public:
  // The initialisers depend on the order in which the members are declared: resolvedLanguage reads
  // services_ and settings_, so both must come before language_. services.settings must not be
  // null, as it is dereferenced here.
  explicit SettingsScreen(SettingsScreenServices services)
      : services_(std::move(services)), settings_(*services_.settings), language_(resolvedLanguage()) {}

  // Builds the frame and the content and ties this object to the page's life.
  GtkWidget* createPage(std::shared_ptr<SettingsScreen> self);

 private:
  // A control and how it reads and writes its setting. Guarded controls show the stored value again
  // at once; the guard's outcome then redraws them.
  struct Control {
    // Lets the static signal handlers, which receive just a Control, find their screen.
    SettingsScreen* screen;
    // A GtkSwitch or a combo box; sync tells them apart by their GTK type.
    GtkWidget* widget;
    std::function<int()> current;        // a switch: 0 or 1; a choice: the option's index
    std::function<void(int)> change;
    bool guarded;
  };

  i18n::Language resolvedLanguage() const;
  std::string text(Text key) const { return std::string(i18n::text(language_, key)); }
  std::string label(Label key) const { return std::string(i18n::label(language_, key)); }

  void buildContent();
  void sync();
  void settingsChanged();

  GtkWidget* section(GtkWidget* column, const std::string& heading, GtkWidget* note = nullptr);
  GtkWidget* rowTexts(const std::string& title, std::optional<std::string> subtitle);
  void addRow(GtkWidget* panel, GtkWidget* row);
  void addSwitch(GtkWidget* panel, const char* name, Text title, std::optional<Text> subtitle,
                 std::function<bool()> current, std::function<void(bool)> change, bool guarded = false);
  void addChoice(GtkWidget* panel, const char* name, Text title, const std::vector<Text>& options,
                 std::function<int()> current, std::function<void(int)> change, bool guarded = false);
  void addButtonRow(GtkWidget* panel, const char* name, const char* icon, const std::string& title,
                    const char* styleClass, std::function<void()> onTap);
  void openAbout();

  static void onSwitchChanged(GObject*, GParamSpec*, gpointer control);
  static void onChoiceChanged(GtkComboBox*, gpointer control);
  void controlChanged(Control& control, int value);

  // Stays ahead of settings_ and language_, which are initialised from it.
  SettingsScreenServices services_;
  AppSettings& settings_;
  i18n::Language language_;
  // Created in createPage, before buildContent, because sync reads the note from it.
  std::unique_ptr<SettingsActions> actions_;
  AppSettings::Subscription subscription_;
  GtkWidget* page_ = nullptr;
  GtkWidget* body_ = nullptr;
  GtkWidget* title_ = nullptr;
  GtkWidget* content_ = nullptr;  // rebuilt when the language changes
  GtkWidget* note_ = nullptr;
  // Held by pointer because the signal handlers keep the address of their Control: storing the
  // objects directly in the vector would move them when it grows.
  std::vector<std::unique_ptr<Control>> controls_;
  // True while sync writes to the widgets; controlChanged ignores signals during that time.
  bool syncing_ = false;
  // True from the queuing of a rebuild until it starts, so several language changes in a row share
  // one rebuild.
  bool rebuildPending_ = false;
};

// The stored choice is cast straight to i18n::LanguageChoice, so the two enums must keep the same
// numbering. The locale is passed as a view into services_, which holds the string throughout the
// call; without a platform locale an empty optional is passed.
i18n::Language SettingsScreen::resolvedLanguage() const {
  std::optional<std::string_view> locale;
  if (services_.platformLocale) locale = *services_.platformLocale;
  return i18n::resolveLanguage(static_cast<i18n::LanguageChoice>(settings_.language()), locale);
}

// Order matters here: the actions come first, then the frame, whose body receives the content, and
// then the content, which ends with a sync. The callbacks given to the actions, the frame and the
// settings hold weak pointers, since a strong one inside actions_ would make the screen own itself
// and never be freed.
GtkWidget* SettingsScreen::createPage(std::shared_ptr<SettingsScreen> self) {
  std::weak_ptr<SettingsScreen> weak = self;
  actions_ = std::make_unique<SettingsActions>(settings_, services_.running, services_.dialogs,
                                               services_.endRunningMatch);
  actions_->setLanguage(language_);
  actions_->onStateChanged = [weak] {
    if (auto screen = weak.lock()) screen->sync();
  };
  auto frame = createPageFrame(text(Text::settingsTitle), [weak] {
    if (auto screen = weak.lock(); screen && screen->services_.close) screen->services_.close();
  });
  page_ = frame.page;
  body_ = frame.body;
  title_ = frame.title;
  buildContent();
  subscription_ = settings_.subscribe([weak] {
    if (auto screen = weak.lock()) screen->settingsChanged();
  });
  // Hands ownership to the widget: a shared_ptr on the heap is attached to the page, and GObject
  // calls the deleter when the page is finalised, which drops that reference to the screen.
  g_object_set_data_full(G_OBJECT(page_), "tamrik-settings-screen", new std::shared_ptr<SettingsScreen>(std::move(self)),
                         [](gpointer data) { delete static_cast<std::shared_ptr<SettingsScreen>*>(data); });
  return page_;
}

// Runs once from createPage and again for a new language. The old widgets are destroyed before
// controls_ is cleared, because their signal handlers point at the Controls stored there.
void SettingsScreen::buildContent() {
  if (content_ != nullptr) gtk_widget_destroy(content_);
  controls_.clear();

  content_ = gtk_scrolled_window_new(nullptr, nullptr);
  // The content scrolls vertically as needed and never sideways, so the column's minimum width
  // also becomes a minimum for the page.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(content_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(column, 560, -1);
  gtk_widget_set_margin_start(column, 16);
  gtk_widget_set_margin_end(column, 16);
  gtk_widget_set_margin_bottom(column, 32);
  gtk_container_add(GTK_CONTAINER(content_), column);
  gtk_box_pack_start(GTK_BOX(body_), content_, TRUE, TRUE, 0);

  // Gameplay.
  note_ = styledLabel("", pagestyle::kSubtitle, true);
  gtk_widget_set_name(note_, kGameplayNote);
  GtkWidget* gameplay = section(column, text(Text::settingsGameplay), note_);
  // The option's position is its value: it indexes kAllDifficulties when writing and is compared
  // with the enum's number when reading, so the labels, the array and the enum must share one
  // order. Index 2, for example, is the hard difficulty.
  addChoice(gameplay, prefkeys::kAiDifficulty.data(), Text::settingsDifficulty,
            {Text::settingsDifficultyEasy, Text::settingsDifficultyNormal, Text::settingsDifficultyHard,
             Text::settingsDifficultyMaster},
            [this] { return static_cast<int>(settings_.aiDifficulty()); },
            [this](int index) { actions_->chooseDifficulty(kAllDifficulties.at(index)).detach(); }, true);
  // Guarded rows write through SettingsActions, which may first ask the player. The task is
  // detached because a signal handler can't wait for the answer; the outcome comes back through
  // sync.
  addSwitch(gameplay, kMustTrumpRow, Text::settingsMustTrump, Text::settingsMustTrumpSubtitle,
            [this] { return settings_.rules().mustTrumpWhenVoid; },
            [this](bool on) { actions_->setMustTrumpWhenVoid(on).detach(); }, true);
  addSwitch(gameplay, kMustBeatRow, Text::settingsMustBeat, Text::settingsMustBeatSubtitle,
            [this] { return settings_.rules().mustBeat; }, [this](bool on) { actions_->setMustBeat(on).detach(); }, true);
  // From here on the gameplay rows are unguarded and write straight to AppSettings, even while a
  // match is running.
  addSwitch(gameplay, prefkeys::kHighlightPlayable.data(), Text::settingsHighlight, std::nullopt,
            [this] { return settings_.highlightPlayable(); }, [this](bool on) { settings_.setHighlightPlayable(on); });
  addSwitch(gameplay, prefkeys::kTutorialMode.data(), Text::settingsTutorial, std::nullopt,
            [this] { return settings_.tutorialMode(); }, [this](bool on) { settings_.setTutorialMode(on); });
  addSwitch(gameplay, prefkeys::kTapToClear.data(), Text::settingsTapToClear, Text::settingsTapToClearSubtitle,
            [this] { return settings_.tapToClear(); }, [this](bool on) { settings_.setTapToClear(on); });
  addSwitch(gameplay, prefkeys::kUndoEnabled.data(), Text::settingUndo, Text::settingUndoDesc,
            [this] { return settings_.undoEnabled(); }, [this](bool on) { settings_.setUndoEnabled(on); });

  // Media.
  GtkWidget* media = section(column, text(Text::settingsMedia));
  // Labels follow the numbering of AppLanguage, so index 2 stores AppLanguage::russian. Writing
  // this setting may make settingsChanged queue a rebuild that destroys this very combo box.
  addChoice(media, prefkeys::kLanguage.data(), Text::settingsLanguage,
            {Text::settingsLanguageSystem, Text::settingsLanguageEnglish, Text::settingsLanguageRussian},
            [this] { return static_cast<int>(settings_.language()); },
            [this](int index) { settings_.setLanguage(static_cast<AppLanguage>(index)); });
  // The same rule of matching order holds for TableFelt: index 2 is blue and index 3 charcoal.
  addChoice(media, prefkeys::kTableFelt.data(), Text::settingsFelt,
            {Text::settingsFeltMoss, Text::settingsFeltGreen, Text::settingsFeltBlue, Text::settingsFeltCharcoal},
            [this] { return static_cast<int>(settings_.tableFelt()); },
            [this](int index) { settings_.setTableFelt(static_cast<TableFelt>(index)); });
  addSwitch(media, prefkeys::kLargeCardIndex.data(), Text::settingsLargeCardIndex,
            Text::settingsLargeCardIndexSubtitle, [this] { return settings_.largeCardIndex(); },
            [this](bool on) { settings_.setLargeCardIndex(on); });
  // These labels must follow the order of AnimationSpeed, since the index is cast to it unchecked.
  addChoice(media, prefkeys::kAnimationSpeed.data(), Text::settingsAnimationSpeed,
            {Text::settingsSpeedSlow, Text::settingsSpeedNormal, Text::settingsSpeedFast, Text::settingsSpeedInstant},
            [this] { return static_cast<int>(settings_.animationSpeed()); },
            [this](int index) { settings_.setAnimationSpeed(static_cast<AnimationSpeed>(index)); });
  addSwitch(media, prefkeys::kSoundOn.data(), Text::settingsSound, std::nullopt, [this] { return settings_.soundOn(); },
            [this](bool on) { settings_.setSoundOn(on); });

  // Privacy and reset.
  GtkWidget* privacy = section(column, label(Label::settingsPrivacySection));
  addSwitch(privacy, prefkeys::kCrashReports.data(), Text::settingsCrashReports, Text::settingsCrashReportsSubtitle,
            [this] { return settings_.crashReports(); }, [this](bool on) { settings_.setCrashReports(on); });
  // A button has no Control and so no value to redraw. After a reset it is the other rows that
  // change, through sync.
  addButtonRow(privacy, "reset", "view-refresh-symbolic", label(Label::settingsReset), pagestyle::kHighlight,
               [this] { actions_->resetAll().detach(); });

  // About.
  GtkWidget* about = section(column, label(Label::settingsAboutSection));
  addButtonRow(about, "about", "dialog-information-symbolic", label(Label::settingsAboutRow), pagestyle::kRowTitle,
               [this] { openAbout(); });

  // Must come before sync: show_all also shows the gameplay note, and sync then hides it again if
  // it has no text. The controls get their first values there too.
  gtk_widget_show_all(content_);
  sync();
}

// Returns the empty panel to which the caller adds rows. A note, if given, is placed between the
// heading and the panel, outside the panel's style.
GtkWidget* SettingsScreen::section(GtkWidget* column, const std::string& heading, GtkWidget* note) {
  GtkWidget* title = styledLabel(heading, pagestyle::kSectionHeading);
  gtk_widget_set_margin_top(title, 22);
  gtk_widget_set_margin_bottom(title, 8);
  gtk_widget_set_margin_start(title, 6);
  gtk_box_pack_start(GTK_BOX(column), title, FALSE, FALSE, 0);
  if (note != nullptr) {
    gtk_widget_set_margin_start(note, 6);
    gtk_widget_set_margin_bottom(note, 8);
    gtk_box_pack_start(GTK_BOX(column), note, FALSE, FALSE, 0);
  }
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), style::kPanel);
  gtk_box_pack_start(GTK_BOX(column), panel, FALSE, FALSE, 0);
  return panel;
}

GtkWidget* SettingsScreen::rowTexts(const std::string& title, std::optional<std::string> subtitle) {
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(texts), styledLabel(title, pagestyle::kRowTitle, true), FALSE, FALSE, 0);
  if (subtitle) gtk_box_pack_start(GTK_BOX(texts), styledLabel(*subtitle, pagestyle::kSubtitle, true), FALSE, FALSE, 0);
  return texts;
}

// Puts a separator before a row unless it is the panel's first, so three rows give five children:
// row, line, row, line, row. GTK returns a null list for an empty panel. Freeing the list frees
// its nodes and leaves the widgets alone.
void SettingsScreen::addRow(GtkWidget* panel, GtkWidget* row) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(panel));
  if (children != nullptr) {
    gtk_box_pack_start(GTK_BOX(panel), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  }
  g_list_free(children);
  gtk_box_pack_start(GTK_BOX(panel), row, FALSE, FALSE, 0);
}

// Wraps the bool functions into the int form that Control uses, so sync and controlChanged can
// treat switches and choices alike. The switch gets no value here; sync sets it at the end of
// buildContent.
void SettingsScreen::addSwitch(GtkWidget* panel, const char* name, Text title, std::optional<Text> subtitle,
                               std::function<bool()> current, std::function<void(bool)> change, bool guarded) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_widget_set_margin_start(row, 16);
  gtk_widget_set_margin_end(row, 16);
  gtk_widget_set_margin_top(row, 10);
  gtk_widget_set_margin_bottom(row, 10);
  gtk_box_pack_start(GTK_BOX(row), rowTexts(text(title), subtitle ? std::optional(text(*subtitle)) : std::nullopt),
                     TRUE, TRUE, 0);
  GtkWidget* toggle = gtk_switch_new();
  gtk_widget_set_name(toggle, name);
  gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), toggle, FALSE, FALSE, 0);
  addRow(panel, row);

  auto& control = *controls_.emplace_back(std::make_unique<Control>(
      Control{this, toggle, [current] { return current() ? 1 : 0; }, [change](int on) { change(on != 0); }, guarded}));
  // This signal reports changes made by code as well as by the player, which is why sync has to
  // raise syncing_.
  g_signal_connect(toggle, "notify::active", G_CALLBACK(onSwitchChanged), &control);
}

// Options are appended in the given order, so a combo box index equals the position in the list.
// Until the first sync nothing is selected and the index is -1.
void SettingsScreen::addChoice(GtkWidget* panel, const char* name, Text title, const std::vector<Text>& options,
                               std::function<int()> current, std::function<void(int)> change, bool guarded) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_widget_set_margin_start(row, 16);
  gtk_widget_set_margin_end(row, 16);
  gtk_widget_set_margin_top(row, 8);
  gtk_widget_set_margin_bottom(row, 8);
  gtk_box_pack_start(GTK_BOX(row), rowTexts(text(title), std::nullopt), TRUE, TRUE, 0);
  GtkWidget* choice = gtk_combo_box_text_new();
  gtk_widget_set_name(choice, name);
  gtk_widget_set_valign(choice, GTK_ALIGN_CENTER);
  for (const Text option : options) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(choice), text(option).c_str());
  gtk_box_pack_start(GTK_BOX(row), choice, FALSE, FALSE, 0);
  addRow(panel, row);

  auto& control = *controls_.emplace_back(
      std::make_unique<Control>(Control{this, choice, std::move(current), std::move(change), guarded}));
  g_signal_connect(choice, "changed", G_CALLBACK(onChoiceChanged), &control);
}

// The whole row is one flat button, with the icon and the title sharing a style class. It is not
// added to controls_, so sync passes it by.
void SettingsScreen::addButtonRow(GtkWidget* panel, const char* name, const char* icon, const std::string& title,
                                  const char* styleClass, std::function<void()> onTap) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_name(button, name);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), pagestyle::kFlatRow);
  GtkWidget* inside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR);
  gtk_style_context_add_class(gtk_widget_get_style_context(image), styleClass);
  gtk_box_pack_start(GTK_BOX(inside), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(inside), styledLabel(title, styleClass), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(button), inside);
  onSignal(button, "clicked", std::move(onTap));
  addRow(panel, button);
}

// Writes the stored values into the widgets, then refreshes the note. The setters emit their
// signals before they return, so raising the flag around the loop is enough to cover them.
void SettingsScreen::sync() {
  syncing_ = true;
  for (const auto& control : controls_) {
    const int value = control->current();
    if (GTK_IS_SWITCH(control->widget)) {
      gtk_switch_set_active(GTK_SWITCH(control->widget), value != 0);
    } else {
      gtk_combo_box_set_active(GTK_COMBO_BOX(control->widget), value);
    }
  }
  syncing_ = false;
  std::string note;
  // With GameplayNote::none the text stays empty, and an empty note is hidden so that it takes no
  // space.
  switch (actions_->note()) {
    case GameplayNote::none: break;
    case GameplayNote::online: note = label(Label::settingsNoteOnline); break;
    case GameplayNote::changesEndTheMatch: note = label(Label::settingsNoteMatch); break;
  }
  gtk_label_set_text(GTK_LABEL(note_), note.c_str());
  gtk_widget_set_visible(note_, !note.empty());
}

// With the same language a sync is enough. Otherwise language_ is updated at once and the widgets
// later: if the setting goes from English to Russian and back before the idle callback runs, the
// single queued rebuild reads language_ then and builds English texts.
void SettingsScreen::settingsChanged() {
  const auto language = resolvedLanguage();
  if (language == language_) {
    sync();
    return;
  }
  language_ = language;
  actions_->setLanguage(language);
  // Rebuilt from an idle callback: the change may come from a control that the rebuild destroys.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // The page may be closed before the idle callback runs. The weak pointer keeps the screen from
  // being held alive by the queue, and lock then returns null, so the rebuild is skipped.
  auto* weak = new std::weak_ptr<SettingsScreen>(weak_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (auto screen = static_cast<std::weak_ptr<SettingsScreen>*>(data)->lock()) {
          // Lowered before the rebuild, so a later language change can queue another one.
          screen->rebuildPending_ = false;
          // The title belongs to the page frame and not to content_, so it is relabelled in place.
          gtk_label_set_text(GTK_LABEL(screen->title_), screen->text(Text::settingsTitle).c_str());
          screen->buildContent();
        }
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<SettingsScreen>*>(data); });
}

// Does nothing without a showDialog service. The builder captures copies of the language and the
// launcher pointer instead of this, so it stays usable even if the screen goes away first.
void SettingsScreen::openAbout() {
  if (!services_.showDialog) return;
  const auto language = language_;
  UrlLauncher* urls = services_.urls;
  services_.showDialog([language, urls](std::function<void()> closeDialog) {
    return createAboutPanel(language, urls, std::move(closeDialog));
  });
}

void SettingsScreen::onSwitchChanged(GObject* toggle, GParamSpec*, gpointer data) {
  auto& control = *static_cast<Control*>(data);
  control.screen->controlChanged(control, gtk_switch_get_active(GTK_SWITCH(toggle)) ? 1 : 0);
}

// An index of -1 means that no option is selected; it isn't a value that could be stored, so it is
// ignored.
void SettingsScreen::onChoiceChanged(GtkComboBox* choice, gpointer data) {
  auto& control = *static_cast<Control*>(data);
  const int index = gtk_combo_box_get_active(choice);
  if (index >= 0) control.screen->controlChanged(control, index);
}

void SettingsScreen::controlChanged(Control& control, int value) {
  // Drops signals caused by sync and values that are already stored. For a guarded switch stored
  // as on, turning it off gives 0 against 1 and passes; the sync below puts the switch back to on,
  // and the signal from that is stopped here by syncing_.
  if (syncing_ || value == control.current()) return;
  // A guarded control goes on showing the stored value until the guard lets the change through.
  if (control.guarded) sync();
  // Last: the change may notify and redraw (or, for the language, rebuild) the screen.
  auto change = control.change;
  // The call goes through a local copy, so the function stays alive even if its Control is
  // destroyed meanwhile. Nothing after this line may use the control.
  change(value);
}

}  // namespace

// The local shared_ptr ends with this function; from then on the reference stored in the page
// keeps the screen alive.
GtkWidget* createSettingsScreen(SettingsScreenServices services) {
  auto screen = std::make_shared<SettingsScreen>(std::move(services));
  return screen->createPage(screen);
}

}  // namespace tamrik::ui::settings
