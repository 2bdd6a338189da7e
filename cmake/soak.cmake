# The soak run: the whole board through simulated time (tests/soak); `make soak` runs a year of
# it in the sanitizer build.
if(TARGET korvane_fakes)
  add_executable(korvane_soak tests/soak/soak.cpp)
  target_compile_options(korvane_soak PRIVATE ${KORVANE_WARNINGS})
  target_include_directories(korvane_soak PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(korvane_soak PRIVATE korvane_app korvane_fakes PkgConfig::TURBOJPEG nlohmann_json::nlohmann_json)
  add_dependencies(korvane_soak korvane-day-data)
endif()
