# Entry points for a newcomer: `make demo` and `make test`.
# Both install what is missing, build, and run.

JOBS   ?= $(shell nproc)
BUILD  ?= build
NATIVE := $(BUILD)/native
ASAN   := $(BUILD)/asan
WIN    := $(BUILD)/win32
FUZZB  := $(BUILD)/fuzz
COV    := $(BUILD)/coverage
GEN    := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX ?= /usr/local
DIST   ?= dist

.PHONY: all deps native asan win32 test test-native test-asan demo fuzz coverage bench clean \
        pkgtool install deb dist

all: native win32

deps:
	@bash scripts/install-deps

win32: deps
	cmake -S . -B $(WIN) $(GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN) -j $(JOBS)

native: deps win32
	cmake -S . -B $(NATIVE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DWIN32_BIN_DIR=$(abspath $(WIN))/bin
	cmake --build $(NATIVE) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DWITH_SANITIZERS=ON -DWITH_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)

test-native: native
	ctest --test-dir $(NATIVE) -j $(JOBS) --output-on-failure

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure -LE wine

test: test-native test-asan

demo: native
	bash scripts/demo.sh $(NATIVE) $(WIN)

# Debug keeps the assertions; WITH_FUZZ itself optimises (-O2 -g).
fuzz: deps
	cmake -S . -B $(FUZZB) $(GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=Debug -DWITH_FUZZ=ON -DWITH_BENCH=OFF
	JOBS=$(JOBS) bash scripts/fuzz.sh $(FUZZB)

coverage: deps
	cmake -S . -B $(COV) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DWITH_COVERAGE=ON -DWITH_BENCH=OFF
	cmake --build $(COV) -j $(JOBS)
	bash scripts/coverage.sh $(COV)

bench: native
	bash scripts/bench.sh $(NATIVE)

# pkgtool alone, in the native build: what install and deb need.
pkgtool: deps
	cmake -S . -B $(NATIVE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DWIN32_BIN_DIR=$(abspath $(WIN))/bin
	cmake --build $(NATIVE) -j $(JOBS) --target pkgtool

# pkgtool into $(PREFIX)/bin and its manual page into $(PREFIX)/share/man/man1
# (DESTDIR, when set, is put in front as usual).
install: pkgtool
	cmake --install $(NATIVE) --prefix $(PREFIX)

# The Debian package of pkgtool and its manual page, in $(NATIVE).
deb: pkgtool
	cd $(NATIVE) && cpack -G DEB

# $(DIST)/Brevado-setup/ and its zip, and $(DIST)/pkgtool-win32/.
dist: native
	bash scripts/dist.sh $(NATIVE)/bin/pkgtool $(WIN)/bin $(DIST)

clean:
	rm -rf $(BUILD)
