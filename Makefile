# Thin wrapper over CMake. The two commands a user needs:
#   make demo   build, install into out/quake2/tools/velloran and generate a level
#   make test   build and run every test
JOBS ?= 4
MAKEFLAGS += --no-print-directory
BUILD_TYPE ?= Debug
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVELLORAN_SANITIZE=ON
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

.PHONY: all build test deps clean demo install

all: build

deps:
	@sh scripts/ensure-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(DEMO_PREFIX) >/dev/null

demo: install
	@mkdir -p $(DEMO_ROOT)/baseq2
	@$(DEMO_PREFIX)/bin/server -INIT
	@sed -i -e 's|^quake_ii_qbsp=.*|quake_ii_qbsp=$(QBSP)|' \
	        -e 's|^quake_ii_vis=.*|quake_ii_vis=$(QVIS)|' \
	        -e 's|^quake_ii_light=.*|quake_ii_light=$(QRAD)|' $(DEMO_PREFIX)/bin/Velloran.INI
	@$(DEMO_PREFIX)/bin/server $(SERVER_ARGS)
	@echo
	@echo "The level:        $(DEMO_ROOT)/baseq2/maps/sample.map"
	@echo "The build log:    $(DEMO_PREFIX)/maps/templates/sample.log"
	@echo "The preview:      $(DEMO_PREFIX)/maps/templates/sample.svg (open it in a web browser)"
	@echo "The settings:     $(DEMO_PREFIX)/bin/Velloran.INI"

clean:
	rm -rf build build-sanitize build-release build-fuzz out
