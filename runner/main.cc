// The desktop runner's entry: create the application object and run it; its exit status is ours.
#include <glib.h>
#include <signal.h>

#include "runner/my_application.h"

#ifndef TAMRIK_APP_ID
#error "the build sets TAMRIK_APP_ID"
#endif

int main(int argc, char** argv) {
  // Everything is drawn with Cairo: without this GTK sets up OpenGL just to choose a visual, which
  // under a software renderer more than doubles the resident memory. A user's own choice stands.
  g_setenv("GDK_GL", "disable", FALSE);
  // SDL would otherwise take SIGINT and SIGTERM for an event loop we do not run, and the process
  // could then no longer be ended by them.
  g_setenv("SDL_NO_SIGNAL_HANDLERS", "1", FALSE);
  g_set_prgname(TAMRIK_APP_ID);
  MyApplication* application = my_application_new(TAMRIK_APP_ID);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (status == 0) status = my_application_launch_status(application);
  const int closedBySignal = my_application_closed_by_signal(application);
  g_object_unref(application);
  if (closedBySignal != 0) {
    // Everything is on disk: end the way the signal asked, so that its sender sees it did.
    signal(closedBySignal, SIG_DFL);
    raise(closedBySignal);
  }
  return status;
}
