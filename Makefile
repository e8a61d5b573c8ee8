# The two commands: `make run` starts the viewer on the bundled text, `make test` runs every test,
# in the plain build and again in one with AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR ?= build
SANITIZED_DIR ?= build-sanitized
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build sanitized run test fuzz install clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR)

$(SANITIZED_DIR)/CMakeCache.txt:
	cmake -S . -B $(SANITIZED_DIR) -DCMAKE_BUILD_TYPE=Debug -DLESEMICH_SANITIZE=ON

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

sanitized: $(SANITIZED_DIR)/CMakeCache.txt
	cmake --build $(SANITIZED_DIR) -j $(JOBS)

run: build
	cd examples && ../$(BUILD_DIR)/lesemich

test: build sanitized
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZED_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_DIR) build-fuzz
