// The quiet note as a real GTK widget in an offscreen window (needs a display; ctest provides one
// under Xvfb), on a virtual clock.
#include "ui/shell/quiet_note.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>

#include "base/manual_loop.h"

namespace tamrik::ui {
namespace {

using std::chrono::milliseconds;

class QuietNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    window_ = gtk_offscreen_window_new();
    overlay_ = gtk_overlay_new();
    page_ = gtk_button_new_with_label("page");
    gtk_container_add(GTK_CONTAINER(overlay_), page_);
    gtk_widget_set_size_request(overlay_, 800, 600);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    note_ = std::make_unique<QuietNote>(GTK_OVERLAY(overlay_), loop_);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    note_.reset();
    if (window_) gtk_widget_destroy(window_);
  }

  bool onScreen() const { return gtk_widget_get_mapped(note_->widget()); }

  ManualLoop loop_;
  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::unique_ptr<QuietNote> note_;
};

TEST_F(QuietNoteTest, ANoteShowsOverThePageWithoutTakingItsInputAndGoesAfterFourSeconds) {
  // Showing the window shows nothing of the note until there is something to say.
  EXPECT_FALSE(onScreen());
  EXPECT_EQ(note_->shownText(), "");

  note_->show("Could not save");
  EXPECT_TRUE(onScreen());
  EXPECT_EQ(note_->shownText(), "Could not save");
  // The page under it stays usable: the overlay passes every click on the note through.
  EXPECT_TRUE(gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(overlay_), note_->widget()));
  EXPECT_TRUE(gtk_widget_is_sensitive(page_));

  loop_.advance(QuietNote::kShownFor - milliseconds(1));
  EXPECT_EQ(note_->shownText(), "Could not save");
  loop_.advance(milliseconds(1));
  EXPECT_FALSE(onScreen());
  EXPECT_EQ(note_->shownText(), "");
  EXPECT_EQ(loop_.pendingTimers(), 0u);
}

TEST_F(QuietNoteTest, ANewNoteReplacesTheOneOnScreenAndGetsItsFullTime) {
  note_->show("first");
  loop_.advance(milliseconds(3000));
  note_->show("second");
  EXPECT_EQ(note_->shownText(), "second");
  loop_.advance(milliseconds(3000));
  EXPECT_EQ(note_->shownText(), "second");
  loop_.advance(QuietNote::kShownFor - milliseconds(3000));
  EXPECT_EQ(note_->shownText(), "");
}

TEST_F(QuietNoteTest, TheNoteGoesWithItsOwnerEvenAfterTheOverlay) {
  note_->show("still up");
  gtk_widget_destroy(window_);
  window_ = nullptr;
  note_.reset();
  // The hide timer went with the note.
  EXPECT_EQ(loop_.pendingTimers(), 0u);
}

}  // namespace
}  // namespace tamrik::ui
