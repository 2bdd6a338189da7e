korvane_module(app DEPS korvane_ui korvane_weather korvane_data korvane_config korvane_platform korvane_core
  PRIVATE_DEPS nlohmann_json::nlohmann_json TEST_DEPS korvane_fakes PkgConfig::TURBOJPEG)
set(KORVANE_APP_LIBS korvane_app)
