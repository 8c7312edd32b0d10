# The two commands of the README are `make run` and `make test`; the rest serve development.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
RUN_ARGS   ?=

.PHONY: all deps configure build run test bench asan tsan fuzz clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# RUN_ARGS: the player's switches, "-window" and "-feed FILE".
run: build
	$(BUILD)/Classes/mirux-player $(RUN_ARGS)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRUX_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/mirux-bench-*; do echo "== $$b"; $$b; done

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRUX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=allocator_may_return_null=1 ctest -j $(JOBS) --output-on-failure

# ThreadSanitizer over the tests; not part of `make test`. Whole-executable runs fork
# children after threads have started (death tests, forked checks), which
# ThreadSanitizer refuses unless told to let them run.
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRUX_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:allocator_may_return_null=1:die_after_fork=0:suppressions=$(CURDIR)/tools/tsan-suppressions.txt ctest -j $(JOBS) --output-on-failure

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRUX_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@# New inputs go to the build folder; a checked-in seed corpus fuzz/corpus/NAME is only read.
	@found=0; for f in $(FUZZ_BUILD)/fuzz/fuzz-*; do [ -f "$$f" ] && [ -x "$$f" ] || continue; found=1; \
	  name=$${f##*/fuzz-}; work=$(FUZZ_BUILD)/corpus/$$name; mkdir -p $$work; \
	  seeds=; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  echo "== $$f"; $$f -max_total_time=$(FUZZ_SECONDS) $$work $$seeds || exit 1; done; \
	  [ $$found = 1 ] || echo "no fuzz targets yet"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
