# make test   install what is missing, build, run every test (SANITIZE=1: under ASan and UBSan; TSAN=1: the
#             game runs of the "tsan" label under ThreadSanitizer)
# make play   install what is missing, build, run the bundled demo game
# make bench  build and run the benchmarks
JOBS      ?= $(shell nproc)
BUILD     ?= build
CMAKEOPTS ?=
ifeq ($(SANITIZE),1)
  BUILD := build-asan
  CMAKEOPTS += -DTAVELL_SANITIZE=ON -DTAVELL_BENCH=OFF
endif
ifeq ($(TSAN),1)
  BUILD := build-tsan
  CMAKEOPTS += -DTAVELL_TSAN=ON -DTAVELL_BENCH=OFF
endif
FUZZTIME  ?= 60

.PHONY: all deps configure build test play bench fuzz clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKEOPTS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The fuzzers run first so that ctest's summary closes the output. The ThreadSanitizer build runs only the game
# runs whose threads meet (the "tsan" label); the fuzzers are an address-checked build of their own.
test: build
ifeq ($(TSAN),1)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 -L tsan
else
	@$(MAKE) --no-print-directory fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
endif

# libFuzzer targets run for a bounded time from a corpus that the tools write.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTAVELL_FUZZ=ON -DTAVELL_TESTS=OFF -DTAVELL_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@tools/run-fuzzers build-fuzz $(FUZZTIME)

play: build
	@tools/play $(BUILD)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf build build-asan build-fuzz build-tsan
