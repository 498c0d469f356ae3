# Thin wrapper over CMake: `make run` builds and starts the program in out/,
# `make test` builds the debug build and runs every test (`make check` the unit
# tests alone, in well under a minute), `make bench` times,
# `make fuzz` runs every fuzz target for FUZZ_SECONDS each; `make install`
# (PREFIX, DESTDIR), `make package` (a .deb) and `make screenshots` (the
# README's pictures) use the release build.
# Each target first installs the Debian packages it needs that are missing
# (tools/install-deps): `run` and `install` the run set, the others the test
# set, which holds the run set.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 120

.PHONY: run test check bench fuzz deps deps-run deps-test release release-build debug clean install package screenshots

PREFIX ?= /usr/local
DESTDIR ?=

deps: deps-test

deps-run:
	@bash tools/install-deps run

deps-test:
	@bash tools/install-deps test

release: deps-run
	@$(MAKE) --no-print-directory release-build

# The release build alone: the program and what `make install` and `make
# package` deliver, without the tests (the release preset leaves them out).
release-build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

debug: deps-test
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

run: release
	mkdir -p out
	cd out && ../build/release/domino

test: debug
	ctest --preset debug -j $(JOBS)

# The fast loop: the unit tests alone (no window, package, style or slow test).
check: debug
	ctest --preset check -j $(JOBS)

# The test set first, then the release build (one apt-get at a time, also with -j).
bench: deps-test
	@$(MAKE) --no-print-directory release
	bash bench/run-benchmarks build/release

# The manual page and the icons need help2man and netpbm, which the run set
# leaves out: the install stops with a message naming them when they are missing.
# `sudo make install` installs what the user built: root installs the missing
# packages, the build runs as the owner of this tree (tools/as-tree-owner),
# and root only copies. The one file the copy writes into the build folder,
# install_manifest.txt, is made by the owner first, so nothing in the tree
# becomes root's and the user's next build or `make package` works.
install: deps-run
	bash tools/as-tree-owner $(MAKE) --no-print-directory release-build
	bash tools/as-tree-owner touch build/release/install_manifest.txt
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

package: deps-test
	@$(MAKE) --no-print-directory release
	cd build/release && cpack -G DEB
	@ls build/release/domino_*.deb

screenshots: deps-test
	@$(MAKE) --no-print-directory release
	bash tools/make-screenshots build/release

fuzz: deps-test
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash tools/run-fuzz build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
