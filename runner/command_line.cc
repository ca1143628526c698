#include "runner/command_line.h"

#include <string_view>

namespace tamrik::runner {

bool asksForHelpOrVersion(const char* const* arguments) {
  for (const char* const* argument = arguments; argument && *argument; ++argument) {
    const std::string_view text(*argument);
    // After "--" GLib's option parser takes everything as a plain argument, and so do we.
    if (text == "--") return false;
    if (text == "--version" || text == "--help" || text == "-h" || text == "-?") return true;
    if (text.starts_with("--help-") && text.size() > 7) return true;
  }
  return false;
}

}  // namespace tamrik::runner
