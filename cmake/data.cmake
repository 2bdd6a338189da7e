korvane_module(data DEPS korvane_schedule korvane_weather korvane_config korvane_platform korvane_core date::date-tz
  TEST_DEPS korvane_fakes)
