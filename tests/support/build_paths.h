// Where the tests find the sources and the build. The paths come from one small file compiled with
// them, not from every test's flags, so a build cache shares the tests' objects between clones.
#pragma once

namespace korvane::test {
const char* source_dir();
const char* binary_dir();
}  // namespace korvane::test

#define KORVANE_SOURCE_DIR (::korvane::test::source_dir())
#define KORVANE_BINARY_DIR (::korvane::test::binary_dir())
