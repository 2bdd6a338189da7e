# Fuzz targets of the readers of outside input: tests/fuzz/NAME.cpp defines LLVMFuzzerTestOneInput
# over the public entry point of one reader. Normally each is linked with a driver that replays
# its seed corpus, tests/fuzz/corpus/NAME, as a unit test; with KORVANE_FUZZ (make fuzz) it is
# linked with libFuzzer instead.
set(KORVANE_FUZZ_TARGETS
  config_toml:korvane_config config_json:korvane_config day_file:korvane_data owner_answer:korvane_remote
  forecast:korvane_weather image:korvane_platform url:korvane_platform)

foreach(entry ${KORVANE_FUZZ_TARGETS})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 library)
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}.cpp)
  target_compile_options(fuzz_${name} PRIVATE ${KORVANE_WARNINGS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${library})
  if(KORVANE_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay.cpp)
    add_test(NAME fuzz.${name}.corpus COMMAND fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set_tests_properties(fuzz.${name}.corpus PROPERTIES LABELS unit ENVIRONMENT KORVANE_LOG=off)
  endif()
endforeach()
