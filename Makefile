# make run      install the packages, build the board and the day-data tool, start the board as installed
# make install  install what `make board` built under PREFIX (default /usr/local; DESTDIR honoured), as root
# make package  build the board's Debian package for this release, BUILD/package/korvane_VERSION_RELEASE_ARCH.deb
#               (ARCH=arm64 cross-builds the arm64 one on another machine, in build-arm64/)
# make test-arm64  cross-build the unit and net tests for arm64 and run them under qemu-user
# make test     install, check the format, build everything, run every test, then the same tests in a sanitizer build
# make test-debian13  build everything and run every test in a Debian 13 chroot, with Debian 13's packages
# make bench    build and run the benchmarks, printing medians, then the board's CPU and memory under Xvfb
# make soak     a simulated year of the whole board, in the normal build and under the sanitizers
# make tsan     the unit and net tests under ThreadSanitizer (run before each stop; not in `make test`)
# make fuzz     the fuzz targets of the outside-input readers, FUZZ_SECONDS each, under clang's libFuzzer
# make tidy     clang-tidy-16 over our own sources (.clang-tidy)
# The cross build leaves out debug information, which costs a good part of its compile time: the
# package is stripped anyway, and its tests run under an emulator, not a debugger.
ARM64_CMAKE_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
  '-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG' '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG'
# The Debian architecture to build for: another than this machine's is cross-built with Debian's
# cross toolchain into its own folder. Only an ARCH given to make counts: some environments export
# ARCH for other tools.
HOST_ARCH  := $(shell dpkg --print-architecture)
ifneq ($(origin ARCH),command line)
ARCH       := $(HOST_ARCH)
endif
ifeq ($(ARCH),$(HOST_ARCH))
CROSS_CMAKE :=
BUILD      ?= build
else ifeq ($(ARCH),arm64)
CROSS_CMAKE := $(ARM64_CMAKE_FLAGS)
BUILD      ?= build-arm64
else
$(error ARCH=$(ARCH): only arm64 is cross-built)
endif
ARM64_BUILD ?= build-arm64
ARM64_CMAKE := $(if $(filter arm64,$(HOST_ARCH)),,$(ARM64_CMAKE_FLAGS))
# The Debian 13 chroot of `make test-debian13` (scripts/debian13; `scripts/debian13 remove` deletes it).
DEBIAN13_ROOT ?= /var/cache/korvane/debian13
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
        format-check tsan fuzz tidy test-arm64 test-debian13

# The sections of debian-packages.txt to install: the board's own, and what each target adds
# (a target's additions hold for everything it runs first).
DEPS := build run $(if $(CROSS_CMAKE),arm64)
package: DEPS += package
test-arm64: DEPS += test $(if $(ARM64_CMAKE),arm64 arm64-test)
test test-normal test-asan asan-build format-check soak tsan: DEPS += test
bench: DEPS += bench
fuzz: DEPS += fuzz
tidy: DEPS += test tidy
test-debian13: DEPS += chroot

deps:
	@scripts/install-deps $(sort $(DEPS))

# Configuring every time is quick and picks up modules that appeared since the last build.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CROSS_CMAKE) >/dev/null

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

# dpkg-shlibdeps finds a cross-built package's libraries by the architecture it is told.
package: board
	cd $(BUILD) && DEB_HOST_ARCH=$(ARCH) cpack --config CPackConfig.cmake

# Window tests need a display: the whole run goes under one Xvfb server.
test-normal: build
	xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_ARGS)

test-asan: asan-build
	xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error $(CTEST_ARGS)

test: format-check test-normal test-asan

# The chroot is made on the first run and reused; its packages are installed by the same
# scripts/install-deps, and its build goes into build-deb13/.
test-debian13: deps
	DEBIAN13_ROOT="$(DEBIAN13_ROOT)" JOBS=$(JOBS) CTEST_ARGS="$(CTEST_ARGS)" scripts/debian13 test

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(ARM64_BUILD)

# What qemu-user cannot do, so these tests are left out under it (they run in `make test`): it
# starts a vfork child as a copy of the parent, so a program that cannot start goes unreported
# (the tests of a missing program), and it keeps two real-time signals of its own ignored in
# every child.
EMULATOR_CANNOT := Process.ReportsAProgramThatCannotStart Process.ChildrenInheritNoneOfOurPipesNorOurSignalSettings \
  ExternalOpen.PlayersGetTheStreamAndTheOpenerGetsTheAddress InlineWorker.DecoderEndingsAndAMissingDecoder
nothing :=
space := $(nothing) $(nothing)
# The unit and net tests built for arm64 and run under qemu-user, not the window tests: only their
# executables (with the fuzz targets' corpus replays) and the programs they run are built.
test-arm64: deps
	@cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ARM64_CMAKE) >/dev/null
	cmake --build $(ARM64_BUILD) -j $(JOBS) --target \
	  $$(ninja -C $(ARM64_BUILD) -t targets all | grep -oE '^(test|fuzz)_[a-z_]+' | grep -v '_gui$$' | sort -u)
	ctest --test-dir $(ARM64_BUILD) -j $(JOBS) -L 'unit|net' $(if $(ARM64_CMAKE),-E '^($(subst $(space),|,$(strip $(EMULATOR_CANNOT))))$$') \
	  --output-on-failure --no-tests=error $(CTEST_ARGS)

# A simulated year of the whole board in the sanitizer build (not part of `make test`).
SOAK_DAYS ?= 365
SOAK_SEED ?= 5787
# The sanitizer's quarantine of freed memory is held to 16 MB: at its default of 256 MB every
# block the GL driver takes for a frame is a fresh page, and the page faults alone cost the frame
# thread tens of milliseconds, hiding the board's own slow frames.
# The normal build's year judges the resident memory, which the sanitizer's allocator makes its own.
soak: build asan-build
	xvfb-run -a -s "-screen 0 1920x1080x24" ./$(BUILD)/korvane_soak --days $(SOAK_DAYS) --seed $(SOAK_SEED) --frame-limit-ms 50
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
