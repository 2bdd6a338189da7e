korvane_module(app DEPS korvane_ui korvane_data korvane_config korvane_platform korvane_core)
set(KORVANE_APP_LIBS korvane_app)
# The window tests run the built board as a child process.
if(TARGET test_app_gui)
  add_dependencies(test_app_gui korvane)
endif()
