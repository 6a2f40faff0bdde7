# Entry points: `make demo`, `make test`, `make sanitize`, `make bench`, `make fuzz`, `make soak`,
# `make soak-shortest`, `make install PREFIX=...`, `make docs`.
# Every target first installs whatever Debian package the build needs and is missing.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
DOCS_BUILD ?= build-docs
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
CTEST_ARGS ?= --output-on-failure --timeout 600

.PHONY: all deps demo test sanitize tsan bench fuzz soak soak-shortest install docs clean

all: test

deps:
	@bash tools/setup_deps.sh base

demo: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tour
	@$(BUILD)/examples/tour

test: deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) $(CTEST_ARGS)

# AddressSanitizer + UndefinedBehaviorSanitizer over the whole suite (built with clang, which
# also proves the clang build warning-free), then ThreadSanitizer over the concurrency tests.
sanitize: deps
	@bash tools/setup_deps.sh clang
	cmake -S . -B $(SAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVREL_SANITIZE=address,undefined >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest -j $(JOBS) $(CTEST_ARGS)
	$(MAKE) --no-print-directory tsan

tsan: deps
	@bash tools/setup_deps.sh clang
	cmake -S . -B $(TSAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVREL_SANITIZE=thread >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vrel_tsan_tests
	cd $(TSAN_BUILD) && ctest -j $(JOBS) $(CTEST_ARGS) -L concurrency

bench: deps
	@bash tools/setup_deps.sh bench
	cmake -S . -B $(BENCH_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DVREL_BENCH=ON -DVREL_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@rm -rf $(BENCH_BUILD)/results && mkdir -p $(BENCH_BUILD)/results
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; \
	  $$b --benchmark_out=$(BENCH_BUILD)/results/$$(basename $$b).json --benchmark_out_format=json $(BENCH_ARGS) || exit 1; done
	@echo "== vrel/peer ratios (below 1: vrel took less time)"
	@python3 tools/bench_table.py $(BENCH_BUILD)/results/*.json

# libFuzzer targets; FUZZ_SECONDS per target (default 60).
FUZZ_SECONDS ?= 60
fuzz: deps
	@bash tools/setup_deps.sh clang
	cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVREL_FUZZ=ON -DVREL_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash tools/run_fuzz.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

# Long checks that are not part of the default suite (exhaustive sweeps over the machine's cores).
soak: deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@for s in $(BUILD)/tests/soak/soak_*; do [ -x "$$s" ] || continue; echo "== $$s"; $$s || exit 1; done

# The shortest float digits against the reference generators: every f32, 10^9 random f64
# (about four minutes on three cores; VREL_SOAK_THREADS and VREL_SOAK_F64 override).
soak-shortest: deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target soak_shortest_identity
	$(BUILD)/tests/soak/soak_shortest_identity

# Headers, libvrel.so and libvrel.a, the CMake package and the pkg-config files under PREFIX
# (`make install PREFIX=$$HOME/.local`); the same build as `make test`'s.
install: deps
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVREL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vrel vrel_static
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The API reference from the headers' comments, in $(DOCS_BUILD)/html. Its input is the surface
# vrel/vrel.h gathers; each public item there without a comment is reported as a warning, which
# does not fail the target.
docs:
	@bash tools/setup_deps.sh docs
	@mkdir -p $(DOCS_BUILD)
	@( cat Doxyfile; \
	   echo "INPUT = $$(sed -n 's/^#include "\(vrel\/[^"]*\)".*/\1/p' vrel/vrel.h | tr '\n' ' ')"; \
	   echo "OUTPUT_DIRECTORY = $(DOCS_BUILD)"; \
	   echo "WARN_LOGFILE = $(DOCS_BUILD)/warnings.txt" ) | doxygen - >/dev/null
	@cat $(DOCS_BUILD)/warnings.txt
	@echo "docs: $(DOCS_BUILD)/html/index.html ($$(grep -c 'is not documented' $(DOCS_BUILD)/warnings.txt || true) undocumented public items, $$(grep -c 'warning:' $(DOCS_BUILD)/warnings.txt || true) warnings)"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(DOCS_BUILD)
