# The two commands of the README: `make demo` and `make test`. Everything else is a step of theirs.
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS)

.PHONY: all deps build test test-native test-windows build-windows asan fuzz cross demo bench clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	cmake --preset native >/dev/null
	cmake --build build/native -j $(JOBS)

test-native: build
	cd build/native && $(CTEST)

build-windows: deps
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS)
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS)

# Under Wine, each test binary in a fresh prefix copied from one pristine prefix (made once, in build/wine-cache).
test-windows: build-windows
	cd build/win32 && $(CTEST)
	cd build/win64 && $(CTEST)

test: test-native test-windows

# The native suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake --preset asan >/dev/null
	cmake --build build/asan -j $(JOBS)
	cd build/asan && $(CTEST)

# Each fuzz target for FUZZ_SECONDS from a seed corpus made by the authoring writers.
FUZZ_SECONDS ?= 20
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	./scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

bench: build
	./scripts/run-benchmarks.sh build/native

demo: build
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target vexoplay
	./scripts/demo.sh build/native build/win32

clean:
	rm -rf build
