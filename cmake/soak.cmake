# The soak run: the whole board through simulated time (tests/soak). `make test` runs a week of
# it; `make soak` a year, in the sanitizer build.
if(TARGET korvane_fakes)
  add_executable(korvane_soak tests/soak/soak.cpp)
  target_compile_options(korvane_soak PRIVATE ${KORVANE_WARNINGS})
  target_include_directories(korvane_soak PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(korvane_soak PRIVATE korvane_app korvane_fakes PkgConfig::TURBOJPEG nlohmann_json::nlohmann_json)
  add_dependencies(korvane_soak korvane-day-data)
  add_test(NAME Soak.OneSimulatedWeek COMMAND korvane_soak --days 7 --seed 5787)
  set_tests_properties(Soak.OneSimulatedWeek PROPERTIES LABELS gui TIMEOUT 1500)
  if(KORVANE_SANITIZE)
    set_tests_properties(Soak.OneSimulatedWeek PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
  endif()
endif()
