pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
korvane_module(data
  DEPS korvane_schedule korvane_weather korvane_config korvane_platform korvane_core date::date-tz PkgConfig::RE2
  PRIVATE_DEPS nlohmann_json::nlohmann_json fmt::fmt
  TEST_DEPS korvane_fakes)
