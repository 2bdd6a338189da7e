#include "core/log.h"

int main() {
    korvane::log::init();
    korvane::log::get("korvane")->info("korvane starting; the board is not built yet");
    korvane::log::flush();
    return 0;
}
