# The program's start-up as a player sees it, timed by its X window: a plain program, run on a display.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(startup_window_bench ${CMAKE_CURRENT_LIST_DIR}/startup_window_bench.cc)
set_target_properties(startup_window_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(startup_window_bench PRIVATE tamrik_options PkgConfig::X11)
