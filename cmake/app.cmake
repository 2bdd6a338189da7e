korvane_module(app DEPS korvane_core)
