# Dear ImGui comes as one static library with its SDL2, OpenGL3 and FreeType backends; its
# FreeType, stb, SDL2 and GL dependencies are ours to link.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
# The widget kit over Dear ImGui, then the GPU's side, each a library that the board's code is
# above: neither may call into it.
korvane_module(ui/toolkit LINK_CHECK DEPS korvane_text korvane_core PkgConfig::IMGUI PkgConfig::FREETYPE)
korvane_module(ui/gl LINK_CHECK DEPS korvane_ui_toolkit korvane_platform PkgConfig::IMGUI PkgConfig::GL ${CMAKE_DL_LIBS})
korvane_module(ui
  DEPS korvane_ui_gl korvane_ui_toolkit korvane_text korvane_data korvane_config korvane_platform PkgConfig::IMGUI
       PkgConfig::FREETYPE PkgConfig::SDL2 PkgConfig::GL ${CMAKE_DL_LIBS}
  TEST_DEPS korvane_fakes PkgConfig::TURBOJPEG)
# ImGui's internals, and what differs between its releases, are met in the toolkit's
# compatibility header alone.
if(KORVANE_TESTS)
  add_test(NAME ImGuiSeam.OnlyTheCompatibilityHeaderKnowsImGuiInternals
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/imgui_seam_check.cmake)
  set_tests_properties(ImGuiSeam.OnlyTheCompatibilityHeaderKnowsImGuiInternals PROPERTIES LABELS unit)
endif()
