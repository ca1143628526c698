/*
 * Short-circuiting sends a null launcher down the same path as a refusal: log, optional notice,
 * false.
 */
#include "ui/shell/noticing_urls.h"

#include "base/log.h"

namespace tamrik::ui {

bool NoticingUrls::open(const std::string& url) {
  if (platform_ != nullptr && platform_->open(url)) return true;
  log::debug("could not open " + url);
  if (tellUnopened_) tellUnopened_();
  return false;
}

}  // namespace tamrik::ui
