// MyApplication: the GTK application object of the desktop runner. It keeps the entry-point arguments,
// opens the one window, embeds the app library's view in it and registers the native plugins.
// The runner holds no game logic; everything it knows of the app is the launch contract of
// ui/shell/app_entry.h.
#pragma once

#include <gtk/gtk.h>

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A non-unique application (several instances may run at once) with the given id.
MyApplication* my_application_new(const char* applicationId);

// Non-zero when the app library could not be loaded or started; the process ends with it.
int my_application_launch_status(MyApplication* self);

// The termination signal (SIGTERM, SIGINT) on which the window was closed, or 0. The window closes
// as the menu's quit closes it; the process then ends by that signal, as its sender expects.
int my_application_closed_by_signal(MyApplication* self);
