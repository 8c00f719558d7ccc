# The two commands of the README: `make demo` and `make test`. Everything else is a step of theirs.
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS)
PREFIX ?= /usr/local
# VEXO_NATIVE_ONLY=1: a machine without Wine; only the native build, its tests and its demo.
VEXO_NATIVE_ONLY ?= 0
export VEXO_NATIVE_ONLY

.PHONY: all deps build test test-native test-windows build-windows asan fuzz cross demo bench install dist clean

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

ifeq ($(VEXO_NATIVE_ONLY),1)
test: test-native
else
test: test-native test-windows
endif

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

# The native benchmarks; then, with Wine, the graph benchmark (a 20-minute file through Wine's graph).
bench: build
	./scripts/run-benchmarks.sh build/native
ifneq ($(VEXO_NATIVE_ONLY),1)
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target vexoplay_bench
	./scripts/run-graph-bench.sh build/win32
endif

ifeq ($(VEXO_NATIVE_ONLY),1)
demo: build
	./scripts/demo.sh build/native
else
demo: build
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target vexoplay vexo_module
	./scripts/demo.sh build/native build/win32
endif

# A release build of vexo, its man page, documents and samples under PREFIX (sudo for a system folder).
install: deps
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build/release -j $(JOBS) --target vexo vexo_man_page
	cmake --install build/release --component tool --strip

# The kit for Windows player makers, build/dist/VexoMedia-VERSION-windows.zip: the module (32- and 64-bit), the
# control interfaces' header and IDL, the example player's source and programs, the guide and a README; listed,
# its example built from its own files and played under Wine on the sample file.
dist: build build-windows
	mkdir -p build/dist
	build/native/tools/vexo/vexo author samples/demo.json -o build/dist/demo.avi
	./scripts/make-dist.sh build/win32 build/win64 build/dist build/dist/demo.avi

clean:
	rm -rf build
