add_executable(korvane-day-data tools/korvane_day_data.cpp)
target_compile_options(korvane-day-data PRIVATE ${KORVANE_WARNINGS})
target_link_libraries(korvane-day-data PRIVATE korvane_data korvane_schedule korvane_config korvane_platform
  korvane_core nlohmann_json::nlohmann_json)
# The day data tests run the tool.
if(TARGET test_data)
  add_dependencies(test_data korvane-day-data)
endif()
