# Thin wrapper over CMake: `make run` builds and starts the program in out/,
# `make test` builds the debug build and runs every test, `make bench` times,
# `make fuzz` runs every fuzz target for FUZZ_SECONDS each; `make install`
# (PREFIX, DESTDIR), `make package` (a .deb) and `make screenshots` (the
# README's pictures) use the release build.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 120

.PHONY: run test bench fuzz deps release debug clean install package screenshots

PREFIX ?= /usr/local
DESTDIR ?=

deps:
	@bash tools/install-deps

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

run: release
	mkdir -p out
	cd out && ../build/release/domino

test: debug
	ctest --preset debug -j $(JOBS)

bench: release
	bash bench/run-benchmarks build/release

install: release
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

package: release
	cd build/release && cpack -G DEB
	@ls build/release/domino_*.deb

screenshots: release
	bash tools/make-screenshots build/release

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash tools/run-fuzz build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
