// Linked into every test binary: memory that system libraries keep until the process ends is not
// ours to report. fontconfig holds what it scanned while Pango holds its fonts; libdbus keeps the
// buffers of a session-bus connection that SDL or GTK opened.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
