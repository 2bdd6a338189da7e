# make run      install the packages, build the board and the day-data tool, start the board as installed
# make install  install what `make board` built under PREFIX (default /usr/local; DESTDIR honoured), as root
# make package  build the board's Debian package, build/package/korvane_VERSION_ARCH.deb
# make test     install, check the format, build everything, run every test, then the same tests in a sanitizer build
# make bench    build and run the benchmarks, printing medians, then the board's CPU and memory under Xvfb
# make soak     a simulated year of the whole board under the sanitizers
# make tsan     the unit and net tests under ThreadSanitizer (run before each stop; not in `make test`)
# make fuzz     the fuzz targets of the outside-input readers, FUZZ_SECONDS each, under clang's libFuzzer
# make tidy     clang-tidy-16 over our own sources (.clang-tidy)
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= config_toml config_json day_file owner_answer forecast image url
JOBS       ?= $(shell nproc)
CTEST_ARGS ?=
PREFIX     ?= /usr/local
# What the board needs to run: the rest (tests, benchmarks, fakes) is built by `make test`.
BOARD_TARGETS := korvane korvane-day-data
STAGE := $(CURDIR)/$(BUILD)/stage

export LSAN_OPTIONS  := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
export ASAN_OPTIONS  := detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1

.PHONY: deps configure build board asan-build run install package test test-normal test-asan bench soak clean format \
        format-check tsan fuzz tidy

# The sections of debian-packages.txt to install: the board's own, and what each target adds
# (a target's additions hold for everything it runs first).
DEPS := build run
package: DEPS += package
test test-normal test-asan asan-build format-check soak tsan: DEPS += test
bench: DEPS += bench
fuzz: DEPS += fuzz
tidy: DEPS += test tidy

deps:
	@scripts/install-deps $(sort $(DEPS))

# Configuring every time is quick and picks up modules that appeared since the last build.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

board: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(BOARD_TARGETS)

asan-build: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The board runs installed into the build folder, from the home folder, as a board started at
# login or by the service does: all of them use the one per-user configuration.
run: board
	@cmake --install $(BUILD) --prefix $(STAGE) >/dev/null
	@if [ -f config.toml ]; then echo "make run: ./config.toml is not read; the board uses the per-user configuration (README: \"Running it in a synagogue\")"; fi
	cd "$$HOME" && exec "$(STAGE)/bin/korvane"

# Run as root (sudo make install) after `make board` as yourself: it only copies what was built,
# never configuring or building, so the build folder stays its owner's (the list of installed
# files it writes there was made by the configure).
install:
	@test -x $(BUILD)/korvane || { echo "make install: build the board first, as yourself: make board" >&2; exit 1; }
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: board
	cd $(BUILD) && cpack --config CPackConfig.cmake

# Window tests need a display: the whole run goes under one Xvfb server.
test-normal: build
	xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_ARGS)

test-asan: asan-build
	xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_ARGS)

test: format-check test-normal test-asan

bench: build
	./$(BUILD)/korvane_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_display_aggregates_only=true
	bench/board_load.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every C++ file as clang-format writes it (`make format` rewrites them).
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# A simulated year of the whole board in the sanitizer build (not part of `make test`).
SOAK_DAYS ?= 365
SOAK_SEED ?= 5787
# The sanitizer's quarantine of freed memory is held to 16 MB: at its default of 256 MB every
# block the GL driver takes for a frame is a fresh page, and the page faults alone cost the frame
# thread tens of milliseconds, hiding the board's own slow frames.
soak: asan-build
	ASAN_OPTIONS=$(ASAN_OPTIONS):quarantine_size_mb=16 xvfb-run -a -s "-screen 0 1920x1080x24" ./$(ASAN_BUILD)/korvane_soak --days $(SOAK_DAYS) --seed $(SOAK_SEED) --frame-limit-ms 50

# The unit and net tests under ThreadSanitizer: only their executables are built. A race report
# fails the test (the sanitizer's exit code); tests/tsan.supp holds races inside system libraries.
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target \
	  $$(ninja -C $(TSAN_BUILD) -t targets all | grep -oE '^(test|fuzz)_[a-z_]+' | grep -v '_gui$$' | sort -u)
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) -j $(JOBS) -L 'unit|net' --output-on-failure --no-tests=error $(CTEST_ARGS)

# Each fuzz target runs FUZZ_SECONDS from its seed corpus; what it learns stays in the build
# folder's corpus, and a crashing input is written beside it as crash-NAME-*.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "fuzz $$t: $(FUZZ_SECONDS) s"; \
	  KORVANE_LOG=off ./$(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/crash-$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t; \
	done

# Our own sources only, with the normal build's compile commands. Clang 16 calls C++23 "c++2b",
# and is told the concepts level libstdc++ 12's <expected> asks for (see CMakeLists.txt). It
# cannot read g++'s precompiled headers, so it parses the tests' common header itself, and it
# passes over the g++-only warning options the tests are given. TIDY_FILES narrows the run.
TIDY_FILES ?= $(CURDIR)/(src|tests|tools|bench)/
tidy: configure
	@mkdir -p $(BUILD)/tidy
	@sed -e 's/-std=c++23/-std=c++2b/g' -e 's|-include [^ ]*/cmake_pch\.hxx|-include $(CURDIR)/tests/support/test_pch.h|g' \
	  $(BUILD)/compile_commands.json > $(BUILD)/tidy/compile_commands.json
	run-clang-tidy-16 -quiet -p $(BUILD)/tidy -j $(JOBS) -extra-arg=-Wno-unknown-warning-option -extra-arg=-U__cpp_concepts \
	  -extra-arg=-D__cpp_concepts=202002L '^$(TIDY_FILES)'
