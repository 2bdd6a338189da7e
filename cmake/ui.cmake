# Dear ImGui comes as one static library with its SDL2, OpenGL3 and FreeType backends; its
# FreeType, stb, SDL2 and GL dependencies are ours to link.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
korvane_module(ui
  DEPS korvane_text korvane_data korvane_config korvane_platform PkgConfig::IMGUI PkgConfig::FREETYPE PkgConfig::SDL2 PkgConfig::GL
       ${CMAKE_DL_LIBS}
  TEST_DEPS korvane_fakes PkgConfig::TURBOJPEG)
# ImGui's internals, and what differs between its releases, are met in the toolkit's
# compatibility header alone.
if(KORVANE_TESTS)
  add_test(NAME ImGuiSeam.OnlyTheCompatibilityHeaderKnowsImGuiInternals
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/imgui_seam_check.cmake)
  set_tests_properties(ImGuiSeam.OnlyTheCompatibilityHeaderKnowsImGuiInternals PROPERTIES LABELS unit)
endif()
