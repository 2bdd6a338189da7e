korvane_module(alarm DEPS korvane_core PRIVATE_DEPS PkgConfig::SDL2)
