// Test binaries that lay out text or open a display: fontconfig and the accessibility bus keep their
// state until the process ends, which LeakSanitizer would report as a leak of every run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
