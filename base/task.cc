#include "base/task.h"

#include <string>

#include "base/log.h"

namespace tamrik::detail {

void logDetachedFailure(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    log::debug(std::string("a detached task failed: ") + failure.what());
  } catch (...) {
    log::debug("a detached task failed with an unknown error");
  }
}

}  // namespace tamrik::detail
