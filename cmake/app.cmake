korvane_module(app DEPS korvane_remote korvane_ui korvane_alarm korvane_weather korvane_data korvane_config korvane_platform korvane_core
  PRIVATE_DEPS nlohmann_json::nlohmann_json PkgConfig::PNG PkgConfig::TURBOJPEG TEST_DEPS korvane_fakes PkgConfig::TURBOJPEG PkgConfig::PNG)
set(KORVANE_APP_LIBS korvane_app)
# The window tests run the built board as a child process.
if(TARGET test_app_gui)
  add_dependencies(test_app_gui korvane)
  # The window tests read the X window class.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(test_app_gui PRIVATE PkgConfig::X11)
endif()
# The settings tests stand a fake program in for the file dialog.
if(TARGET test_app)
  add_dependencies(test_app korvane_fake_dialog)
endif()
