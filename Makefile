# Dravelin Jukebox: set-up, build, run and test.
#   make run    install what is missing, build, start the jukebox
#   make test   the same set-up, then every test, headless
#   make bench  build and run the benchmarks
#   make fuzz   build the fuzz targets with clang and run each for a while
#   make fuzz-long SECONDS=N [PARALLEL=6] [RUNS=M]
#               run every fuzz target for N seconds, PARALLEL at a time

BUILD    ?= build
FUZZDIR  ?= build-fuzz
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build, the program and the tests need.
PACKAGES := build-essential cmake pkg-config \
            libsdl2-dev libfluidsynth-dev fluidsynth libzip-dev zlib1g-dev zip unzip \
            timgm6mb-soundfont fluid-soundfont-gm openttd-openmsx console-setup-linux \
            googletest libgtest-dev libbenchmark-dev \
            xvfb xdotool x11-utils imagemagick sox python3
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all setup build run test bench fuzz fuzz-build fuzz-long clean

all: build

setup:
	@PACKAGES="$(PACKAGES)" sh tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./dravelin

test: build
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	sh bench/run.sh $(BUILD)

fuzz-build: setup
	@PACKAGES="$(FUZZ_PACKAGES)" sh tools/setup.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDRAVELIN_FUZZ=ON -DDRAVELIN_TESTS=OFF -DDRAVELIN_BENCH=OFF
	cmake --build $(FUZZDIR) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	sh fuzz/run.sh $(FUZZDIR)

SECONDS  ?= 600
PARALLEL ?= 6
RUNS     ?= 0
fuzz-long: fuzz-build
	bash fuzz/long.sh $(FUZZDIR) $(SECONDS) $(PARALLEL) $(RUNS)

clean:
	rm -rf $(BUILD) $(FUZZDIR)
