pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
korvane_module(text DEPS korvane_core PRIVATE_DEPS PkgConfig::FRIBIDI)
