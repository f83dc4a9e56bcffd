# `make run` shows the bundled sample, `make test` runs every test, `make lint` checks format and
# clang-tidy. The hardening targets (`test-sanitize`, `test-tsan`, `fuzz`, `valgrind`) are what CI
# runs after.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1

# The build every test and lint runs on: the viewer, sdf-export and the tests.
CONFIGURE_TESTS = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                  -DBUILD_TESTING=ON -DBUILD_EXPORTER=ON

SANITIZER_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
                    LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
                    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The tests whose code runs on several threads: the PNG writer's strips, the exporter's two
# tasks and batch pool, the signal table of the temporary files, sdf-atlas's pool of glyphs.
THREADED_TESTS = ^(WritePng\.|ExportFields\.(TwoThreads|Releasing)|ReleasePages\.|ExportEdge\.RowsAreTheirPixelsOneAtATimeOnEveryThread$$|ExportCommand\.(ThreadsAndBatches|BatchStreamsAndSignals|OutputNamesAndReplacement)$$|AtlasCommand\.UsageFailuresAndThreads$$)
TSAN_OPTIONS_RUN = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp

.PHONY: run test build build-viewer deps lint test-sanitize test-tsan fuzz valgrind bench export-memory

deps:
	scripts/install-deps test

build: deps
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Only what the viewer needs. A build directory configured before keeps its settings, so
# that `make run` never takes the tests out of a build that `make test` set up.
build-viewer:
	scripts/install-deps run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DBUILD_TESTING=OFF -DBUILD_EXPORTER=OFF)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target sdf-viewer

# The viewer ends with status 1 on every path, the normal end included.
run: build-viewer
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display to show the window on (DISPLAY is not set)."; \
	    echo "Run it from a desktop session, or on a virtual display: scripts/with-xvfb make run"; \
	    exit 1; \
	fi
	cd samples && ../$(BUILD_DIR)/viewer/sdf-viewer || [ $$? -eq 1 ]

# clang-tidy reads the compile commands of the test build, so it sees every file that build has.
lint:
	scripts/install-deps test lint
	$(CONFIGURE_TESTS)
	scripts/lint $(BUILD_DIR) $(JOBS)

# Every test, the real-window ones included, built with clang under ASan and UBSan.
test-sanitize:
	scripts/install-deps test hardening
	cmake -S . -B build-sanitize -DSANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-sanitize -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The threaded tests built with clang under ThreadSanitizer.
test-tsan:
	scripts/install-deps test hardening
	cmake -S . -B build-tsan -DTHREAD_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-tsan -j $(JOBS)
	$(TSAN_OPTIONS_RUN) ctest --test-dir build-tsan --output-on-failure -j $(JOBS) \
	    -R '$(THREADED_TESTS)'

fuzz:
	scripts/install-deps test hardening
	JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

valgrind: build
	scripts/install-deps test hardening
	scripts/valgrind-viewer $(BUILD_DIR)

# The benchmark tables and ratio lines (Google Benchmark, with OpenCV for comparison), then
# sdf-export as a whole process against Python + OpenCV (BENCH_SIDES=1024 4096 8192 by
# default), PNG decoding against libspng and encoding at every compression, and sdf-export's
# start-up and 200-glyph figures; not a test.
bench:
	scripts/install-deps test bench
	cmake -S . -B build-bench -DBUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS)
	build-bench/bench/pipeline_bench $(BENCH_ARGS)
	build-bench/bench/whole_image_bench $(BENCH_ARGS)
	scripts/bench-whole-process build-bench $(BENCH_SIDES)
	scripts/bench-peers build-bench
	scripts/bench-png build-bench
	scripts/bench-startup build-bench
	scripts/bench-atlas build-bench

# Peak memory of sdf-export on a generated 8192x8192 PNG, plain, interlaced, --exact and
# --errors; not a test.
export-memory: build
	scripts/export-memory $(BUILD_DIR) 8192
