set(KORVANE_ALARM_DEPS PkgConfig::SDL2)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Only to keep the sound library's own error lines off standard error; SDL plays through it.
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  list(APPEND KORVANE_ALARM_DEPS PkgConfig::ALSA)
endif()
korvane_module(alarm DEPS korvane_core PRIVATE_DEPS ${KORVANE_ALARM_DEPS})
