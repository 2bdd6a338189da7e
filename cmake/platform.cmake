find_package(nlohmann_json REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
korvane_module(platform DEPS korvane_core date::date-tz PkgConfig::CURL PkgConfig::IDN2
  PRIVATE_DEPS PkgConfig::PNG PkgConfig::TURBOJPEG)
