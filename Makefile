# Each target first installs the Debian packages it needs that are missing
# (scripts/install-deps.sh): make run and make package what building and running need,
# make build and make test also the tests' tools, make sanitize, make fuzz and make bench
# theirs.
# make run    builds the program alone and starts it
# make build  builds the program and the tests
# make test   builds, runs every test
# make bench  builds and runs the benchmarks as one table (not part of the tests);
#             BENCH_RUNS=5 BENCH_IDLE_SECONDS=60 by default
# make package      builds the Debian package into build/package/
# make screenshots  takes packaging/screenshot.png from the real program under Xvfb
# make sanitize  builds and runs every test with ASan and UBSan (build-asan)
# make format-check  fails on a source file that clang-format would change
# make fuzz   builds the libFuzzer targets with clang and runs each one for
#             FUZZ_SECONDS (build-fuzz); any crash, leak, timeout or report fails it
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = datafile settings localzone variant zoneties tzif
# A megabyte of input; an input that takes 10 s, or 2 GB, counts as a failure.
FUZZ_FLAGS ?= -max_len=1048576 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
# The settings target writes scratch files at every input: on tmpfs where there is one.
FUZZ_TMPDIR ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)

.PHONY: all configure build run test bench package screenshots clean sanitize fuzz format-check

all: build

DEPS = bash scripts/install-deps.sh

# A build folder made by make run has no tests: the targets that run them configure
# it again with them, which also finds the tools installed since.
configure:
	@$(DEPS) test
	cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run:
	@$(DEPS) run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target zelq
	$(BUILD)/bin/zelq

# Every C++ file git tracks, laid out as .clang-format says.
format-check:
	@$(DEPS) format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: configure
	@$(DEPS) bench
	cmake --build $(BUILD) -j $(JOBS) --target bench

package:
	@$(DEPS) run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target package

screenshots: configure
	JOBS=$(JOBS) bash scripts/make-screenshots.sh $(BUILD)

sanitize:
	@$(DEPS) sanitize
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVINTORA_SANITIZE=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/build.ninja: CMakeLists.txt
	@$(DEPS) fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVINTORA_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

# Each target first runs once over large inputs made by fuzz/large-seeds.py, where a
# reader that is not linear hits the timeout at once; then it fuzzes from its seed
# corpus (tests/fuzz/corpus, and the shipped catalogue for the data file), keeping what
# it finds in $(FUZZ_BUILD)/corpus. A failing input is left in $(FUZZ_BUILD)/artifacts.
fuzz: $(FUZZ_BUILD)/build.ninja
	@$(DEPS) fuzz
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
