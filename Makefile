# The two commands of the README: `make demo` and `make test`. Everything else is a step of theirs.
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS)
PREFIX ?= /usr/local
# VEXO_NATIVE_ONLY=1: a machine without Wine; only the native build, its tests and its demo.
VEXO_NATIVE_ONLY ?= 0
export VEXO_NATIVE_ONLY
# $(call cmake-build,PRESET[,TARGETS]): configures the preset's build folder and builds the targets there (all
# when none is named). A step builds only what it runs: vexo_tests is what the suite runs, vexo_fuzzers what
# the fuzz run runs.
cmake-build = cmake --preset $(1) >/dev/null && cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))

.PHONY: all deps build test test-native test-windows build-windows asan fuzz cross demo bench install dist format format-check clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	$(call cmake-build,native)

test-native: deps
	$(call cmake-build,native,vexo_tests)
	cd build/native && $(CTEST)

build-windows: deps
	$(call cmake-build,win32)
	$(call cmake-build,win64)

# Under Wine, each test binary in a fresh prefix copied from one pristine prefix (made once, in build/wine-cache).
# The native vexo authors the imported media that vexoplay.exe plays in them.
test-windows: deps
	$(call cmake-build,native,vexo)
	$(call cmake-build,win32,vexo_tests)
	$(call cmake-build,win64,vexo_tests)
	cd build/win32 && $(CTEST)
	cd build/win64 && $(CTEST)

ifeq ($(VEXO_NATIVE_ONLY),1)
test: test-native
else
test: test-native test-windows
endif

# The native suite under AddressSanitizer and UndefinedBehaviorSanitizer. The fuzz targets share its build
# (clang, every library instrumented for the fuzzers too), so that the libraries are compiled once for both.
asan: deps
	$(call cmake-build,asan,vexo_tests)
	cd build/asan && $(CTEST)

# Each fuzz target for FUZZ_SECONDS from a seed corpus made by the authoring writers.
FUZZ_SECONDS ?= 20
fuzz: deps
	$(call cmake-build,asan,vexo_fuzzers)
	./scripts/run-fuzzers.sh build/asan $(FUZZ_SECONDS)

# The native benchmarks and the whole commands against their floors; then, with Wine, the graph
# benchmark (a 20-minute file through Wine's graph), in both bitnesses.
bench: build
	./scripts/run-benchmarks.sh build/native
	./scripts/run-command-bench.sh build/native
ifneq ($(VEXO_NATIVE_ONLY),1)
	$(call cmake-build,win32,vexoplay_bench)
	./scripts/run-graph-bench.sh build/win32
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS) --target vexoplay_bench
	./scripts/run-graph-bench.sh build/win64
endif

# The demo runs vexo and the GStreamer window test, and with Wine vexoplay.exe (which brings the module
# beside it): only they are built.
ifeq ($(VEXO_NATIVE_ONLY),1)
demo: deps
	$(call cmake-build,native,vexo gst_window_tests)
	./scripts/demo.sh build/native
else
demo: deps
	$(call cmake-build,native,vexo gst_window_tests)
	$(call cmake-build,win32,vexoplay vexo_module)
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

# The sources in the style of .clang-format (docs/conventions.md); CI runs the check.
format: deps
	./scripts/format.sh

format-check: deps
	./scripts/format.sh --check

clean:
	rm -rf build
