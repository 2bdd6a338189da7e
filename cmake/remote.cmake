korvane_module(remote
  DEPS korvane_config korvane_platform korvane_core nlohmann_json::nlohmann_json
  TEST_DEPS korvane_fakes)
