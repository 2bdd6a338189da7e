# korvane_module(NAME DEPS ...): the static library korvane_NAME from src/NAME/**.cpp, and its tests:
#   tests/NAME/*.cpp      -> test_NAME      (label unit)
#   tests/NAME/net/*.cpp  -> test_NAME_net  (label net: fake peers on 127.0.0.1)
#   tests/NAME/gui/*.cpp  -> test_NAME_gui  (label gui: needs an X display, run under xvfb-run)
# TEST_DEPS names extra libraries that only the tests link (fakes, cpp-httplib).
# A module in a folder of another (ui/toolkit in ui) is declared before it and is a library of its
# own, korvane_ui_toolkit (tests test_ui_toolkit...); the outer module leaves its folder alone.
# LINK_CHECK links every object of the library into a program of nothing else at each build, so a
# call into a module above it fails the build.
set(KORVANE_ALL_MODULES "" CACHE INTERNAL "")
set(KORVANE_MODULE_FOLDERS "" CACHE INTERNAL "")

# The one object that knows the absolute paths of this clone (tests/support/build_paths.h).
add_library(korvane_build_paths STATIC ${PROJECT_SOURCE_DIR}/tests/support/build_paths.cpp)
target_include_directories(korvane_build_paths PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(korvane_build_paths PRIVATE
  KORVANE_BUILD_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVANE_BUILD_BINARY_DIR="${PROJECT_BINARY_DIR}")

# The flags a target takes from what it links (definitions and options, followed through the
# link interface): test executables whose sets agree can share one precompiled header.
function(korvane_interface_flags out)
  set(seen "")
  set(flags "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    # A private dependency of a static library is linked, not compiled against.
    if(lib MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(opts ${lib} INTERFACE_COMPILE_OPTIONS)
    get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(v defs opts)
      if(${v})
        list(APPEND flags ${${v}})
      endif()
    endforeach()
    if(links)
      list(APPEND todo ${links})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES flags)
  list(SORT flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# test_pch.h (which also carries build_paths.h) into every source of a test executable: the first
# executable with a given set of flags compiles it, the others reuse that one.
function(korvane_test_pch exe)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_compile_options(${exe} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/build_paths.h)
    return()
  endif()
  # Through a precompiled header g++ 12 reports its optimiser's warnings inside libstdc++'s own
  # inlined code (std::string's copies, std::optional), which it keeps quiet about when the same
  # headers are read as text: these false reports stop test files that build clean without it.
  # Our libraries and programs keep the warnings.
  target_compile_options(${exe} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                         -Wno-restrict -Wno-maybe-uninitialized)
  korvane_interface_flags(flags ${ARGN})
  string(MD5 key "${flags}")
  get_property(owner GLOBAL PROPERTY korvane_test_pch_${key})
  if(owner)
    target_precompile_headers(${exe} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
    set_property(GLOBAL PROPERTY korvane_test_pch_${key} ${exe})
  endif()
endfunction()

function(korvane_module name)
  cmake_parse_arguments(M "LINK_CHECK" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;DEFINITIONS" ${ARGN})
  string(REPLACE "/" "_" id ${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  foreach(inner ${KORVANE_MODULE_FOLDERS})
    set(inner_dir ${PROJECT_SOURCE_DIR}/src/${inner})
    set(kept "")
    foreach(src ${srcs})
      cmake_path(IS_PREFIX inner_dir "${src}" NORMALIZE inside)
      if(NOT inside)
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(srcs ${kept})
  endforeach()
  add_library(korvane_${id} STATIC ${srcs})
  target_include_directories(korvane_${id} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(korvane_${id} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(korvane_${id} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  if(M_DEFINITIONS)
    target_compile_definitions(korvane_${id} PRIVATE ${M_DEFINITIONS})
  endif()
  set(KORVANE_ALL_MODULES ${KORVANE_ALL_MODULES} korvane_${id} CACHE INTERNAL "")
  set(KORVANE_MODULE_FOLDERS ${KORVANE_MODULE_FOLDERS} ${name} CACHE INTERNAL "")
  if(M_LINK_CHECK)
    set(main ${PROJECT_BINARY_DIR}/link_check_main.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "int main() { return 0; }\n")
    endif()
    add_executable(korvane_${id}_link_check ${main})
    target_link_libraries(korvane_${id}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,korvane_${id}>")
  endif()

  foreach(kind unit net gui)
    if(kind STREQUAL "unit")
      file(GLOB tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
      set(exe test_${id})
    else()
      file(GLOB tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/${kind}/*.cpp)
      set(exe test_${id}_${kind})
    endif()
    if(tsrcs AND KORVANE_TESTS)
      add_executable(${exe} ${tsrcs})
      # The test files' own code: the code under test is built as the board is, in its library.
      # Line tables are enough for a failure's trace, and at -O1 -g1 the test files compile in
      # about half the time they take at -O2 -g.
      target_compile_options(${exe} PRIVATE ${KORVANE_WARNINGS} -O1 -g1)
      if(KORVANE_SANITIZE)
        # The undefined-behaviour checks are for the code under test, which has them in its
        # library; in the test files' own code they cost a third of a sanitized test file's compile.
        # AddressSanitizer stays on there: a dangling view the code under test hands back is
        # caught where the test reads it.
        target_compile_options(${exe} PRIVATE -fno-sanitize=undefined)
      endif()
      target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_link_libraries(${exe} PRIVATE korvane_${id} korvane_build_paths ${M_TEST_DEPS} GTest::gmock
                            GTest::gtest_main)
      korvane_test_pch(${exe} korvane_${id} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
      set(test_env "")
      if(KORVANE_SANITIZE AND kind STREQUAL "gui")
        # Mesa leaks from code it has already unloaded when the last GL context goes; such frames
        # name no module, so no suppression can match them. Leaks of our own code are checked by
        # the unit and net tests.
        set(test_env ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
      endif()
      if(kind STREQUAL "gui")
        # A suite named ...Alone moves the display's one pointer or takes its focus, which any
        # window test beside it could take away: its tests run with no other test.
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_FILTER "-*Alone.*"
          PROPERTIES LABELS ${kind} ${test_env})
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_FILTER "*Alone.*"
          PROPERTIES LABELS ${kind} RUN_SERIAL TRUE ${test_env})
      else()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
          PROPERTIES LABELS ${kind} ${test_env})
      endif()
    endif()
  endforeach()
endfunction()
