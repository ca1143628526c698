// NoticingUrls: the app's way of opening links. It hands each address to the platform's launcher and,
// when no browser takes it (the launcher refuses, or the platform has none), tells the player with a
// short note instead of leaving the click without an answer.
#pragma once

#include <functional>
#include <string>

#include "app/platform_plugins.h"

namespace tamrik::ui {

class NoticingUrls final : public UrlLauncher {
 public:
  // `platform` may be null; it is not owned and outlives this. `tellUnopened` runs once per link that
  // could not be opened.
  NoticingUrls(UrlLauncher* platform, std::function<void()> tellUnopened)
      : platform_(platform), tellUnopened_(std::move(tellUnopened)) {}

  bool open(const std::string& url) override;

 private:
  UrlLauncher* const platform_;
  std::function<void()> tellUnopened_;
};

}  // namespace tamrik::ui
