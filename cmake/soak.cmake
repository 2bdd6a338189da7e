# The soak run: the whole board through simulated time (tests/soak). `make test` runs a simulated
# week of it with a fixed seed; `make soak` runs a year in the sanitizer build.
if(TARGET korvane_fakes)
  add_executable(korvane_soak tests/soak/soak.cpp)
  target_compile_options(korvane_soak PRIVATE ${KORVANE_WARNINGS})
  target_include_directories(korvane_soak PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(korvane_soak PRIVATE korvane_app korvane_fakes PkgConfig::TURBOJPEG nlohmann_json::nlohmann_json)
  add_dependencies(korvane_soak korvane-day-data)
  # No frame-time limit here: the machines that run the tests may be loaded.
  add_test(NAME Soak.OneSimulatedWeek COMMAND korvane_soak --days 7 --seed 5787)
  set_tests_properties(Soak.OneSimulatedWeek PROPERTIES LABELS gui TIMEOUT 1500)
  # The run itself leaks 96 MB a day: the growth checks must say so.
  add_test(NAME Soak.AGrowingHeapFailsTheRun COMMAND korvane_soak --days 3 --seed 5787 --leak-mb-per-day 96)
  set_tests_properties(Soak.AGrowingHeapFailsTheRun PROPERTIES LABELS gui TIMEOUT 1500
    PASS_REGULAR_EXPRESSION "soak FAULT: the heap in use grew by")
  # 4 MB a day stays within the bound of the whole growth over a week: the days' steady rise
  # must say so.
  add_test(NAME Soak.ASlowlyGrowingHeapFailsTheWeek COMMAND korvane_soak --days 7 --seed 5787 --leak-mb-per-day 4)
  set_tests_properties(Soak.ASlowlyGrowingHeapFailsTheWeek PROPERTIES LABELS gui TIMEOUT 1500
    PASS_REGULAR_EXPRESSION "soak FAULT: the heap in use grew steadily")
  # A leak of a few bytes a frame, which the simulated days draw too few frames to show.
  add_test(NAME Soak.ALeakOfAFewBytesAFrameFailsTheRun COMMAND korvane_soak --days 1 --seed 5787
    --frame-rate-frames 9000 --leak-bytes-per-frame 24)
  set_tests_properties(Soak.ALeakOfAFewBytesAFrameFailsTheRun PROPERTIES LABELS gui TIMEOUT 1500
    PASS_REGULAR_EXPRESSION "soak FAULT: the heap in use grew by [0-9.]+ bytes a frame")
  # Seeds the project does not use, drawn afresh by each run and printed in its first line
  # ("soak: seed S"), so that a failure can be replayed with --seed S.
  set(soak_random_runs)
  foreach(run 1 2 3)
    add_test(NAME Soak.RandomSeed${run} COMMAND korvane_soak --days 3 --seed random --frame-rate-frames 0)
    list(APPEND soak_random_runs Soak.RandomSeed${run})
  endforeach()
  set_tests_properties(${soak_random_runs} PROPERTIES LABELS gui TIMEOUT 1500)
  if(KORVANE_SANITIZE)
    # As for the window tests: Mesa's leaks at the last GL context name no module of ours.
    set_tests_properties(Soak.OneSimulatedWeek Soak.AGrowingHeapFailsTheRun Soak.ASlowlyGrowingHeapFailsTheWeek
      Soak.ALeakOfAFewBytesAFrameFailsTheRun ${soak_random_runs} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
  endif()
endif()
