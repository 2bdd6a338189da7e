// The day files are read by the configuration's generic TOML reader, with its error texts.
#include "config/toml_form.h"
#include "data/day_files.h"

namespace korvane::data {

Result<DayOverrides> parse_day_overrides(std::string_view bytes) {
    return config::from_toml_bytes<DayOverrides>(bytes);
}

Result<HayomYomDataset> parse_hayom_yom_dataset(std::string_view bytes) {
    return config::from_toml_bytes<HayomYomDataset>(bytes);
}

}  // namespace korvane::data
