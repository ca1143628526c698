#include "base/errors.h"

namespace tamrik {

std::optional<std::string> whatOf(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return std::nullopt;  // not a std::exception: it carries no text
  }
}

}  // namespace tamrik
