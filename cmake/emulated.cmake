# A cross-built test runs under the toolchain's emulator, and so must a program it starts itself:
# without binfmt the kernel cannot start an arm64 program. Such a program is built into emulated/,
# and in its place the tests find a script of its name that starts it through the emulator, with
# the name it was started by.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND KORVANE_TESTS)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " korvane_emulator)
  foreach(program korvane_fake_dialog korvane-day-data)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/emulated)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/${program}
         CONTENT "#!/bin/sh\nexec ${korvane_emulator} -0 \"$0\" \"$<TARGET_FILE:${program}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endif()
