# Thin wrapper over CMake. The two commands a user needs:
#   make demo   build, install into out/quake2/tools/velloran and generate a level
#   make test   build and run every test
JOBS ?= 4
BUILD_TYPE ?= Debug
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DVELLORAN_SANITIZE=ON
else
BUILD_DIR ?= build
endif

.PHONY: all build test deps clean

all: build

deps:
	@sh scripts/ensure-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-sanitize build-release build-fuzz out
