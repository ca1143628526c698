/*
 * Runs one link through a launcher that accepts, one that refuses and none at all, checking result
 * and notice together.
 */
#include "ui/shell/noticing_urls.h"

#include <gtest/gtest.h>

#include "app/platform_plugins_testing.h"

namespace tamrik::ui {
namespace {

using tamrik::testing::RecordingUrls;

TEST(NoticingUrlsTest, TellsThePlayerOnlyWhenNoBrowserTakesTheLink) {
  RecordingUrls opening(RecordingUrls::Answer::opened);
  RecordingUrls refusing(RecordingUrls::Answer::refused);
  const struct {
    const char* name;
    UrlLauncher* platform;
    bool opened;
  } cases[] = {
      {"a browser opens it", &opening, true},
      {"the launcher refuses", &refusing, false},
      {"the platform has no launcher", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so a notice from one case cannot count towards the next.
    int told = 0;
    NoticingUrls urls(c.platform, [&told] { ++told; });
    EXPECT_EQ(urls.open("https://example.org/"), c.opened);
    EXPECT_EQ(told, c.opened ? 0 : 1);
  }
  // The refusing launcher still records the address, which proves it was asked exactly once.
  EXPECT_EQ(refusing.opened, std::vector<std::string>{"https://example.org/"});
}

}  // namespace
}  // namespace tamrik::ui
