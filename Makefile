# The two commands: `make run` starts the viewer on the bundled text, `make test` runs every test,
# in the plain build and again in one with AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD_DIR ?= build
SANITIZED_DIR ?= build-sanitized
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build sanitized run test fuzz format install package clean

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

# Each fuzz target for FUZZ_SECONDS on the seed corpus in tests/fuzz/corpus (new inputs go to
# build-fuzz/corpus, the seeds stay as they are), the loader also as built without AVX2. Loader
# inputs may pass a 12,800-byte read.
FUZZ_DIR ?= build-fuzz
fuzz:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLESEMICH_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	set -e; for target in loader loader_sse2 keys screen; do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$target; \
	  echo "== fuzz_$$target for $(FUZZ_SECONDS) s"; \
	  length=4096; case $$target in loader*) length=40000;; esac; \
	  $(FUZZ_DIR)/tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=$$length -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/ $(FUZZ_DIR)/corpus/$$target tests/fuzz/corpus/$${target%_sse2}; \
	done

# The sources laid out as .clang-format says (clang-format 18 or later: on Debian 12 apt-get
# install clang-format-19); FORMAT_CHECK=1 lists the files it would change and changes none.
format:
	python3 tests/house/check_format.py . $(if $(FORMAT_CHECK),,--apply)

# A Debian package in build/ (lesemich_VERSION_ARCH.deb): apt-get install ./build/lesemich_*.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

install: build
	cmake --install $(BUILD_DIR) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_DIR) $(FUZZ_DIR)
