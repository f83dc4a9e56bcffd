# `make run` shows the bundled sample, `make test` runs every test. The hardening targets
# (`test-sanitize`, `fuzz`, `valgrind`) are what CI runs after the tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1

SANITIZER_OPTIONS = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
                    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: run test build deps test-sanitize fuzz valgrind bench

deps:
	scripts/install-deps test

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The viewer ends with status 1 on every path, the normal end included.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display to show the window on (DISPLAY is not set)."; \
	    echo "Run it from a desktop session, or in a virtual display: xvfb-run -a make run"; \
	    exit 1; \
	fi
	cd samples && ../$(BUILD_DIR)/viewer/sdf-viewer || [ $$? -eq 1 ]

# Every test, the real-window ones included, built with clang under ASan and UBSan.
test-sanitize:
	scripts/install-deps test hardening
	cmake -S . -B build-sanitize -DSANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-sanitize -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

fuzz:
	scripts/install-deps test hardening
	scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

valgrind: build
	scripts/install-deps test hardening
	scripts/valgrind-viewer $(BUILD_DIR)

# The benchmark table and ratio lines (Google Benchmark, with OpenCV for comparison); not a test.
bench:
	scripts/install-deps test bench
	cmake -S . -B build-bench -DBUILD_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target pipeline_bench whole_image_bench
	build-bench/bench/pipeline_bench $(BENCH_ARGS)
	build-bench/bench/whole_image_bench $(BENCH_ARGS)
