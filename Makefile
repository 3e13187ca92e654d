# make run    installs what is missing, builds, starts the program
# make test   installs what is missing, builds, runs every test
# make bench  builds and runs the benchmarks (not part of the tests)
# make package      builds the Debian package into build/package/
# make screenshots  takes packaging/screenshot.png from the real program under Xvfb
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench package screenshots clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/zelq

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench

package: build
	cmake --build $(BUILD) --target package

screenshots: configure
	JOBS=$(JOBS) bash scripts/make-screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD)
