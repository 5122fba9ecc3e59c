# Entry points for people: make, make test, make demo, make fuzz, make bench.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DBVX_WERROR=ON
endif

.PHONY: all build test test-plain test-asan demo fuzz bench clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBVX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	./tools/make-demo.sh demo
	cd demo && ../build/brevix2 /N

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBVX_FUZZ=ON -DBVX_TESTS=OFF -DBVX_BENCH=OFF \
	      -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)

bench: build
	for b in build/bench/bench_*; do $$b; done

clean:
	rm -rf build build-asan build-fuzz
