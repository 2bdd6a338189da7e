korvane_module(data DEPS korvane_schedule korvane_config korvane_platform korvane_core date::date-tz)
