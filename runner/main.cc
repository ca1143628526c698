// The desktop runner's entry: create the application object and run it; its exit status is ours.
#include "runner/my_application.h"

#ifndef TAMRIK_APP_ID
#error "the build sets TAMRIK_APP_ID"
#endif

int main(int argc, char** argv) {
  g_set_prgname(TAMRIK_APP_ID);
  MyApplication* application = my_application_new(TAMRIK_APP_ID);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (status == 0) status = my_application_launch_status(application);
  g_object_unref(application);
  return status;
}
