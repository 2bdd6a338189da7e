/*
 * Hands out the source and build directories fixed at compile time.
 */
#include "support/build_paths.h"

namespace korvane::test {
const char* source_dir() {
    return KORVANE_BUILD_SOURCE_DIR;
}
const char* binary_dir() {
    return KORVANE_BUILD_BINARY_DIR;
}
}  // namespace korvane::test
