# Display scale from the X resources; the window tests read the screen's pixels and the window
# class from the X server.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The tests write hostile pictures with libjpeg's own interface (scan scripts, plain CMYK); the
# platform module finds it.
korvane_module(app DEPS korvane_remote korvane_ui korvane_alarm korvane_weather korvane_data korvane_config korvane_platform korvane_core
  PRIVATE_DEPS nlohmann_json::nlohmann_json PkgConfig::X11 PkgConfig::PNG PkgConfig::TURBOJPEG TEST_DEPS korvane_fakes PkgConfig::TURBOJPEG PkgConfig::PNG PkgConfig::X11 PkgConfig::LIBJPEG PkgConfig::ZLIB)
set(KORVANE_APP_LIBS korvane_app)
# The window tests run the built board as a child process.
if(TARGET test_app_gui)
  add_dependencies(test_app_gui korvane)
endif()
# The settings tests stand a fake program in for the file dialog.
if(TARGET test_app)
  add_dependencies(test_app korvane_fake_dialog)
endif()
# The date library's parser keeps a seconds field in a long double that it sets only when the
# format has seconds; where long double is a 128-bit software type (arm64), g++ 12 takes it for
# a value used before it is set, inside the library's own inlined code, where no pragma of ours
# reaches.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/app/system_status.cpp PROPERTIES
    COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
