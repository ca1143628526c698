// Which command lines the runner answers itself instead of starting the game with them.
#pragma once

namespace tamrik::runner {

// Whether `arguments` (after the program name, null-terminated) ask for the program's help or version:
// one of them is exactly --help, -h, -?, --help-all, --help-<group> or --version, before any "--".
// Those go to GApplication's own option handling, which prints and ends the program; every other
// command line reaches the app's entry point unchanged.
bool asksForHelpOrVersion(const char* const* arguments);

}  // namespace tamrik::runner
