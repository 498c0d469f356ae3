# Thin wrapper over CMake: `make run` builds and starts the program in out/,
# `make test` builds the debug build and runs every test, `make bench` times.
JOBS ?= $(shell nproc)

.PHONY: run test bench deps release debug clean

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

clean:
	rm -rf build
