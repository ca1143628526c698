// Part of the window tests of the screens: leaks that GTK's system libraries keep until the process
// ends (font caches, the accessibility bus) are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
