# make run    installs what is missing, builds, starts the program
# make test   installs what is missing, builds, runs every test
# make bench  builds and runs the benchmarks as one table (not part of the tests);
#             BENCH_RUNS=5 BENCH_IDLE_SECONDS=60 by default
# make package      builds the Debian package into build/package/
# make screenshots  takes packaging/screenshot.png from the real program under Xvfb
# make sanitize  builds and runs every test with ASan and UBSan (build-asan)
# make fuzz   builds the libFuzzer targets with clang and runs each one for
#             FUZZ_SECONDS (build-fuzz); any crash, leak, timeout or report fails it
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = datafile settings localzone variant zoneties
# A megabyte of input; an input that takes 10 s, or 2 GB, counts as a failure.
FUZZ_FLAGS ?= -max_len=1048576 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
# The settings target writes scratch files at every input: on tmpfs where there is one.
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)

.PHONY: all deps configure build run test bench package screenshots clean sanitize fuzz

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

$(ASAN_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVINTORA_SANITIZE=ON $(CMAKE_FLAGS)

sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVINTORA_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

# Each target first runs once over large inputs made by fuzz/large-seeds.py, where a
# reader that is not linear hits the timeout at once; then it fuzzes from its seed
# corpus (tests/fuzz/corpus, and the shipped catalogue for the data file), keeping what
# it finds in $(FUZZ_BUILD)/corpus. A failing input is left in $(FUZZ_BUILD)/artifacts.
fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@mkdir -p $(FUZZ_BUILD)/artifacts $(FUZZ_BUILD)/seeds/datafile $(FUZZ_BUILD)/seeds/zoneties
	@cp resources/program/ZELQ.dat $(FUZZ_BUILD)/seeds/datafile/
	@cp resources/program/ZELQ.zones $(FUZZ_BUILD)/seeds/zoneties/
	@python3 fuzz/large-seeds.py $(FUZZ_BUILD)/large
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/seeds/$$t; \
	  run() { TMPDIR=$(FUZZ_TMPDIR) $(FUZZ_BUILD)/fuzz/fuzz_$$t $(FUZZ_FLAGS) \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- "$$@" 2>$(FUZZ_BUILD)/fuzz_$$t.log || { \
	    tail -n 60 $(FUZZ_BUILD)/fuzz_$$t.log; \
	    echo "fuzz_$$t failed: see $(FUZZ_BUILD)/fuzz_$$t.log and $(FUZZ_BUILD)/artifacts"; exit 1; }; }; \
	  echo "== fuzz_$$t over large inputs"; \
	  run -runs=0 $(FUZZ_BUILD)/large/$$t; \
	  grep -E '^stat::(slowest_unit_time_sec|peak_rss_mb)' $(FUZZ_BUILD)/fuzz_$$t.log || true; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  run -max_total_time=$(FUZZ_SECONDS) \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t $(FUZZ_BUILD)/seeds/$$t; \
	  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' $(FUZZ_BUILD)/fuzz_$$t.log || true; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
