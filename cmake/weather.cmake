korvane_module(weather
  DEPS korvane_config korvane_platform korvane_core
  PRIVATE_DEPS nlohmann_json::nlohmann_json
  TEST_DEPS korvane_fakes)
