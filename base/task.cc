/*
 * Logs at debug level the exception of a detached task, which no awaiter can rethrow.
 */
#include "base/task.h"

#include <string>

#include "base/errors.h"
#include "base/log.h"

namespace tamrik::detail {

void logDetachedFailure(std::exception_ptr error) noexcept {
  log::debug("a detached task failed: " + whatOf(error).value_or("an unknown error"));
}

}  // namespace tamrik::detail
