# The two entry points: `make run` shows the bundled sample, `make test` runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps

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
