# The fake peers come with the platform module's tests.
set(KORVANE_WEATHER_TEST_DEPS "")
if(TARGET korvane_fakes)
  set(KORVANE_WEATHER_TEST_DEPS korvane_fakes)
endif()
korvane_module(weather
  DEPS korvane_config korvane_platform korvane_core
  PRIVATE_DEPS nlohmann_json::nlohmann_json
  TEST_DEPS ${KORVANE_WEATHER_TEST_DEPS})
