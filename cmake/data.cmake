korvane_module(data DEPS korvane_platform korvane_core)
