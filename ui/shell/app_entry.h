// The one door between the desktop runner and the app library. The runner loads libtamrik_app.so,
// looks up `tamrik_app_main` and calls it once, on the GTK main thread, after it has built its window.
//
// Contract:
//   * `arguments` are the command-line arguments after the program name, in order; the runner owns
//     them and keeps them alive until the window closes.
//   * `view` is an empty GtkContainer inside the runner's (still hidden) window; the app adds its root
//     widget to it and tears everything down when the view is destroyed.
//   * `plugins` are the native plugins; the pointers outlive the view, any of them may be null.
//   * `firstFrameReady(data)` is called exactly once, when the app is ready to draw its first frame;
//     the runner shows the window then, so nothing half-built is ever on screen.
// Returns 0 when the app started; any other value means it could not, and the runner exits with it.
#pragma once

#include <gtk/gtk.h>

#include "app/platform_plugins.h"

struct TamrikAppLaunch {
  int argumentCount;
  const char* const* arguments;
  GtkContainer* view;
  const tamrik::PlatformPlugins* plugins;
  void (*firstFrameReady)(void* data);
  void* firstFrameData;
};

extern "C" {
using TamrikAppMain = int (*)(const TamrikAppLaunch* launch);
int tamrik_app_main(const TamrikAppLaunch* launch);
}
