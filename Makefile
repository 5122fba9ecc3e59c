# Entry points for people: make, make test, make demo, make install, make fuzz, make bench, make soak.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DBVX_WERROR=ON
endif
CONFIGURE = cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all build programs test demo install uninstall fuzz bench soak clean

all: build

# Everything that can be built here: the server, the tools, and the tests and
# benchmarks when their libraries are installed.
build:
	$(CONFIGURE) -DBVX_REQUIRE_TESTS=OFF
	cmake --build build -j $(JOBS)

# The server and its companion programs only.
programs:
	$(CONFIGURE) -DBVX_REQUIRE_TESTS=OFF
	cmake --build build -j $(JOBS) --target brevix2 bvx-index bvx-submit

test:
	$(CONFIGURE) -DBVX_REQUIRE_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBVX_SANITIZE=ON -DBVX_REQUIRE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The demo server indexes its discs itself at start-up (KVT_DOS.EXE /C) while
# the node simulator keeps requests coming; Escape stops both.
demo: programs
	./tools/make-demo.sh demo
	./tools/demo-nodes.sh demo & sim=$$!; \
	(cd demo && ../build/brevix2); \
	kill $$sim 2>/dev/null; wait $$sim 2>/dev/null; true

# The programs (stripped), manual pages, contrib/ examples and the service
# files (unit, sysusers, tmpfiles, logrotate) under $(DESTDIR)$(PREFIX);
# the unit names the programs under PREFIX.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

# Removes every file the last make install put in place (give the same DESTDIR).
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build build --target uninstall

# Builds every libFuzzer target and runs each for FUZZ_SECONDS on a corpus of
# its own in build-fuzz/corpus/ (seeded from fuzz/corpus/ where there is one).
# A crash stops the run and leaves its input as build-fuzz/crash-*.
FUZZ_SECONDS ?= 20
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBVX_FUZZ=ON -DBVX_TESTS=OFF -DBVX_BENCH=OFF \
	      -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	cd build-fuzz && for target in fuzz/fuzz_*; do \
	    name=$${target#fuzz/fuzz_}; mkdir -p corpus/$$name; \
	    seeds=../fuzz/corpus/$$name; [ -d $$seeds ] || seeds=; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 corpus/$$name $$seeds 2>fuzz-$$name.log || \
	        { tail -30 fuzz-$$name.log; exit 1; }; \
	    grep -h '^Done' fuzz-$$name.log; \
	done

bench: build
	@ls build/bench/bench_* >/dev/null 2>&1 || { echo "Google Benchmark is missing: install the Debian package libbenchmark-dev"; exit 1; }
	for b in build/bench/bench_*; do $$b; done
	for n in 100 1000 10000; do bench/burst.sh $$n Y; done
	bench/floor.sh 3
	bench/waiting_answers.sh 300 2000 3
	bench/nodes.sh 300 3

# Minutes of 20 simulated nodes against the real server (not part of make test):
# every request answered once, every copy identical, CPU, RSS and open files.
SOAK_SECONDS ?= 180
soak: programs
	bench/soak.sh $(SOAK_SECONDS) 20

clean:
	rm -rf build build-asan build-fuzz
