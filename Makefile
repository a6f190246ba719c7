# The front door. `make run` and `make test` set everything up themselves.
.DEFAULT_GOAL := help
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: help bootstrap bootstrap-run interface build programs build-ci run test test-native test-interface bench format clean \
	package test-package fuzz soak

help:
	@echo "make run           build the programs, start the local deck service and the app"
	@echo "make test          build with sanitizers and run every test (and test-package)"
	@echo "make build         development build into build/ (binaries in build/bin/)"
	@echo "make package       build the Debian package into build/package/"
	@echo "make test-package  build the package, install it here, use it, remove it (root)"
	@echo "make bench         run the benchmarks (on demand; prints ratios against peers)"
	@echo "make fuzz          fuzz every parser for FUZZ_SECONDS each (clang, libFuzzer; on demand)"
	@echo "make soak          100 recordings and 200 decks in a row; memory, threads, files (on demand)"
	@echo "make format        clang-format every C++ file"

bootstrap:
	@bash scripts/bootstrap.sh

# Only what building and running the programs needs (`make run`), not the test tools.
bootstrap-run:
	@bash scripts/bootstrap.sh --run

# The web interface, built by Vite; the desktop program embeds its output.
build_interface = if [[ -f desktop/interface/package.json ]]; then cd desktop/interface && npm run --silent build; fi
interface: bootstrap
	@$(build_interface)

build: bootstrap interface
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

build-ci: bootstrap interface
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)

# Only what `make run` starts: the programs and the workers, not the test programs.
programs: bootstrap-run
	@$(build_interface)
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS) --target programs

run: programs
	@bash scripts/run.sh

# Every test, then the Debian package once: built, installed, used and purged (root).
test: build-ci
	@bash scripts/test.sh
	@$(MAKE) --no-print-directory test-package

# The Debian package (release build in build/deb, output in build/package/).
package: bootstrap interface
	@bash scripts/package-build.sh

# Installs the package on this machine, runs the installed programs, removes it again.
test-package: package
	@bash scripts/package-test.sh

bench: build
	@bash bench/run.sh

# The parsers under libFuzzer (build-fuzz/, clang); crash inputs land in fuzz/regressions/.
fuzz:
	@bash scripts/bootstrap.sh fuzz
	@bash fuzz/run.sh

soak: build
	@bash bench/soak/soak.sh

format:
	@git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs clang-format -i

clean:
	rm -rf build build-ci build-fuzz desktop/interface/dist
