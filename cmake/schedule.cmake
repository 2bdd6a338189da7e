korvane_module(schedule DEPS korvane_config korvane_core date::date-tz)
