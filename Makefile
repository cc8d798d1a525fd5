# Kestrani: `make run` starts the program, `make test` runs every test, `make bench` the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run clean

all: build

deps:
	@bash scripts/installer-dependances

# Configured once; afterwards Ninja re-runs CMake by itself when a CMakeLists.txt changes.
$(BUILD)/build.ninja:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

configure: deps $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/lancer-tests $(BUILD)

bench: build
	@$(BUILD)/coeur/coeur_bench --benchmark_counters_tabular=true
	@$(BUILD)/app/app_bench --benchmark_counters_tabular=true
	@for b in scripts/banc-*; do if [ -f "$$b" ]; then bash "$$b" $(BUILD) || exit 1; fi; done

# Only the program: tests and benchmarks are built by `make test` and `make bench`.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kestrani
	@$(BUILD)/app/kestrani $(ARGS)

clean:
	rm -rf $(BUILD)
