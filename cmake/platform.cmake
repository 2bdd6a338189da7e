find_package(nlohmann_json REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# JPEGs are decoded through libjpeg's own interface, which can stop between scans and rows.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# The picture tests write compressed chunks of their own.
pkg_check_modules(ZLIB IMPORTED_TARGET zlib)

# Fake peers and fake programs for tests of this and later modules.
if(KORVANE_TESTS)
  file(GLOB KORVANE_FAKES_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fakes/*.cpp)
  add_library(korvane_fakes STATIC ${KORVANE_FAKES_SOURCES})
  target_include_directories(korvane_fakes PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(korvane_fakes PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(korvane_fakes PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
                        nlohmann_json::nlohmann_json Threads::Threads)
endif()

# Stands in for zenity and kdialog: records its arguments and answers as a test tells it to.
add_executable(korvane_fake_dialog ${PROJECT_SOURCE_DIR}/tests/fakes/programs/fake_dialog.cpp)
target_compile_options(korvane_fake_dialog PRIVATE ${KORVANE_WARNINGS})

korvane_module(platform
  DEPS korvane_core date::date-tz PkgConfig::CURL PkgConfig::IDN2
  PRIVATE_DEPS PkgConfig::QRCODEGEN PkgConfig::PNG PkgConfig::TURBOJPEG PkgConfig::LIBJPEG nlohmann_json::nlohmann_json
  TEST_DEPS korvane_fakes PkgConfig::ZLIB)
if(TARGET test_platform)
  add_dependencies(test_platform korvane_fake_dialog)
endif()
