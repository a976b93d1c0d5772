# Thin wrapper over CMake. The two commands a user needs:
#   make demo   build, install into out/quake2/tools/velloran and generate a level
#   make test   build and run every test
JOBS ?= 4
MAKEFLAGS += --no-print-directory
BUILD_TYPE ?= Debug
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVELLORAN_SANITIZE=ON
# Stop at the first fault, with a stack, so a sanitized test fails loudly.
export ASAN_OPTIONS ?= halt_on_error=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
else
BUILD_DIR ?= build
endif

# make demo installs here, as a game's tools/velloran folder, so the default
# settings find the game's baseq2/maps three levels up.
DEMO_ROOT ?= out/quake2
DEMO_PREFIX = $(DEMO_ROOT)/tools/velloran
# Compile tools for make demo; empty skips the step.
QBSP ?=
QVIS ?=
QRAD ?=
SERVER_ARGS ?=

.PHONY: all build test deps clean demo demo-run install release

all: build

deps:
	@sh scripts/ensure-deps.sh

# The test tree is always configured with its tests: a folder once configured
# without them (as the programs alone are) is configured again, so that make
# test never runs test programs of an earlier build.
build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLORAN_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@grep -q '^VELLORAN_TESTS:BOOL=ON$$' $(BUILD_DIR)/CMakeCache.txt || \
	  { echo "error: $(BUILD_DIR) is configured without the tests (VELLORAN_TESTS=OFF): remove it and run make test again" >&2; exit 1; }
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The programs alone, as users install them: a Release build without the test
# framework, in a folder of its own.
RELEASE_BUILD_DIR ?= build-release
release:
	@sh scripts/ensure-deps.sh --programs
	@cmake -S . -B $(RELEASE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVELLORAN_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_BUILD_DIR) -j $(JOBS) --target server client foundry

install: release
	@cmake --install $(RELEASE_BUILD_DIR) --prefix "$(DEMO_PREFIX)" >/dev/null

# The settings are made once, on the first make demo; later calls keep what
# you edited and set only the tools you name. rm the settings file to start afresh.
# The tools are handed to the recipe through the environment, so that a path
# with blanks or quotes ('"/games/Quake 2/q2tool" -bsp') arrives as written.
export QBSP QVIS QRAD
DEMO_INI = $(DEMO_PREFIX)/bin/Velloran.INI
DEMO_TEMPLATES = $(DEMO_PREFIX)/maps/templates
demo: install
	@$(MAKE) --no-print-directory demo-run
# The demo on programs already installed in DEMO_PREFIX. The first run's
# settings are written by server -INIT, whose closing words are for a user who
# ran it by hand: the demo goes on to grow the level.
demo-run:
	@mkdir -p "$(DEMO_ROOT)/baseq2"
	@if [ ! -e "$(DEMO_INI)" ]; then \
	  out=$$("$(DEMO_PREFIX)/bin/server" -INIT 2>&1) || { echo "$$out"; exit 1; }; \
	  echo "$$out" | grep -v -e '^Initialization complete\.$$' -e '^Program terminating\.$$'; \
	  sh scripts/set-tools.sh "$(DEMO_INI)" all || exit 1; \
	  echo "Wrote the settings $(DEMO_INI)"; \
	else \
	  echo "Keeping the settings $(DEMO_INI) (remove it to start afresh)"; \
	  sh scripts/set-tools.sh "$(DEMO_INI)" given || exit 1; \
	fi
	@"$(DEMO_PREFIX)/bin/server" $(SERVER_ARGS)
	@echo
	@echo "The level:        $(DEMO_ROOT)/baseq2/maps/sample.map"
	@echo "The prefab maps:  $(DEMO_TEMPLATES)/sample.log"
	@echo "The preview:      $(DEMO_TEMPLATES)/sample.svg (open it in a web browser)"
	@echo "The layout:       $(DEMO_TEMPLATES)/sample.mtf"
	@echo "The settings:     $(DEMO_INI)"

clean:
	rm -rf build build-sanitize build-release build-bench build-fuzz out

# make fuzz: builds the libFuzzer targets with clang in their own folder and
# runs each for FUZZ_SECONDS; findings are kept in fuzz/findings/<target>/.
FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
.PHONY: fuzz
fuzz:
	@sh scripts/ensure-deps.sh clang libclang-rt-dev
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	       -DVELLORAN_FUZZ=ON -DVELLORAN_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_all
	@FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh $(FUZZ_BUILD_DIR)

# make bench: builds the Google Benchmark programs in Release in their own
# folder and prints one table: layout growth, map assembly beside a plain
# copy, and the peak memory of a
# 128 x 128 x 2 growth and assembly (/usr/bin/time -v), and the leak check
# beside the real compiler's BSP step when VELLORAN_Q2TOOL names the compiler.
# BENCH_ARGS go to the
# benchmark program (--benchmark_filter=growth, for instance).
BENCH_BUILD_DIR ?= build-bench
BENCH_ARGS ?=
.PHONY: bench
bench:
	@sh scripts/ensure-deps.sh libbenchmark-dev time
	@cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVELLORAN_BENCH=ON \
	       -DVELLORAN_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j $(JOBS) --target velloran_bench
	@sh bench/run.sh $(BENCH_BUILD_DIR) $(BENCH_ARGS)

# make windows: cross-builds server.exe, client.exe, foundry.exe and the tests
# for 64-bit Windows with MinGW-w64 in their own folder. make test-windows runs
# the whole suite there under Wine (headless, in a Wine prefix of that folder).
WINDOWS_BUILD_DIR ?= build-windows
# The programs users unpack are Release builds, as are the tests run under Wine.
WINDOWS_BUILD_TYPE ?= Release
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest
WINE_PACKAGES = wine wine64
WINE_ENV = env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all \
           WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD_DIR)/wine WINEDLLOVERRIDES=winemenubuilder.exe=d
.PHONY: windows test-windows
windows:
	@sh scripts/ensure-deps.sh $(WINDOWS_PACKAGES)
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	       -DCMAKE_BUILD_TYPE=$(WINDOWS_BUILD_TYPE) >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)
	@rm -rf $(WINDOWS_BUILD_DIR)/package $(WINDOWS_BUILD_DIR)/velloran-windows.zip
	@cmake --install $(WINDOWS_BUILD_DIR) --prefix $(WINDOWS_BUILD_DIR)/package/velloran >/dev/null
	@cd $(WINDOWS_BUILD_DIR)/package && cmake -E tar cf ../velloran-windows.zip --format=zip velloran
	@echo "The Windows programs: $(WINDOWS_BUILD_DIR)/velloran-windows.zip"

test-windows:
	@sh scripts/ensure-deps.sh $(WINDOWS_PACKAGES) $(WINE_PACKAGES)
	@$(MAKE) --no-print-directory windows
	@[ -f $(WINDOWS_BUILD_DIR)/wine/system.reg ] || \
	  { echo "Making the Wine prefix $(WINDOWS_BUILD_DIR)/wine"; \
	    $(WINE_ENV) wineboot --init >/dev/null 2>&1; $(WINE_ENV) wineserver -w; }
	@# One Wine session for the whole run, started here with its output going
	@# nowhere (Wine's background processes, started by the first program of a
	@# session, would hold that program's output open and ctest would wait for
	@# them), and ended after the run.
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1
	@$(WINE_ENV) wine cmd /c exit </dev/null >/dev/null 2>&1 || true
	@# A test that fails is run once more: under load Wine now and then fails
	@# to start a program at all (it ends at once with no output); a real
	@# fault fails twice.
	@cd $(WINDOWS_BUILD_DIR) && $(WINE_ENV) ctest --output-on-failure --repeat until-pass:2 -j $(JOBS); \
	  status=$$?; $(WINE_ENV) wineserver -k; exit $$status
