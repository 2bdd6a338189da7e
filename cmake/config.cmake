# toml++ is used header-only and without exceptions, never through the package's shared library.
korvane_module(config
  DEPS korvane_platform nlohmann_json::nlohmann_json
  DEFINITIONS TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=0)
