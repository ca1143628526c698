// Test binaries that lay out text: fontconfig keeps its configuration until the process ends, which
// LeakSanitizer would report as a leak of every run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
