# Vellora: `make run` builds and starts the editor, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
FILE ?=

.PHONY: deps build release run test bench format fuzz clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# The program as shipped: its own build folder, without the updater's test overrides.
release: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELLORA_RELEASE=ON >/dev/null
	cmake --build build-release -j$(JOBS) --target vellora

run: build
	$(BUILD)/vellora $(FILE)

test: build
	scripts/run-tests

bench: build
	bench/run

fuzz: deps
	scripts/run-fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i

clean:
	rm -rf $(BUILD) build-fuzz build-release
