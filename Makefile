# Dravelin Jukebox: set-up, build, run and test.
#   make run    install what is missing, build, start the jukebox
#   make test   the same set-up, then every test, headless
#   make bench  build and run the benchmarks
#   make fuzz   build the fuzz targets with clang and run each for a while
#   make fuzz-long SECONDS=N [PARALLEL=6] [RUNS=M]
#               run every fuzz target for N seconds, PARALLEL at a time
#   make soak   1,000 whole starts of the program under Xvfb, counting deaths
#   make check-sanitize
#               every test under AddressSanitizer and UndefinedBehaviorSanitizer
#               (build-asan), then the tests that run the audio thread under
#               ThreadSanitizer (build-tsan); the first finding fails the run

BUILD    ?= build
FUZZDIR  ?= build-fuzz
ASANDIR  ?= build-asan
TSANDIR  ?= build-tsan
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build, the program and the tests need.
PACKAGES := build-essential cmake pkg-config \
            libsdl2-dev libfluidsynth-dev fluidsynth zlib1g-dev zip unzip \
            timgm6mb-soundfont fluid-soundfont-gm openttd-openmsx console-setup-linux \
            googletest libgtest-dev libbenchmark-dev \
            xvfb xdotool x11-utils imagemagick sox python3
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all setup build run test bench fuzz fuzz-build fuzz-long soak check-sanitize check-asan check-tsan clean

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

soak: build
	bash tests/soak/soak.sh $(BUILD) 1000

bench: build
	@# REF_PROGRAM=path/to/another/dravelin gives the desktop ratios against that build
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

# Sanitized runs. The options hold for the build too, since it runs the
# tools, the packaging run and the test discovery. Suppressions in
# tests/sanitize/ cover findings inside system libraries only.
#
# SDL draws the window without OpenGL in these runs: Mesa's software GL
# (llvmpipe) is not built with the sanitizers, leaks at its unloading where
# no suppression can name it, and its 30-odd threads slow the program so
# much under the thread sanitizer that the whole-program tests' waits for a
# window run out. The program's own calls into SDL stay the same.
SANITIZE_SUPP := $(CURDIR)/tests/sanitize
SANITIZE_SDL := SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
ASAN_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1 \
            LSAN_OPTIONS=suppressions=$(SANITIZE_SUPP)/lsan.supp \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(SANITIZE_SUPP)/ubsan.supp \
            $(SANITIZE_SDL)
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(SANITIZE_SUPP)/tsan.supp \
            $(SANITIZE_SDL)
# Everything that runs the audio callback beside the main thread: the media
# layer, the main loop, the frame tick and dialogs with songs and sounds, the
# sound assets and the whole program under X. (TSAN_TESTS=. takes every test.)
TSAN_TESTS ?= ^(test_media|test_core|test_ui|test_sounds|script_.*)$$

check-sanitize: check-asan check-tsan

check-asan: setup
	$(ASAN_ENV) cmake -S . -B $(ASANDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVELIN_SANITIZE=address,undefined,float-cast-overflow
	$(ASAN_ENV) cmake --build $(ASANDIR) -j $(JOBS)
	cd $(ASANDIR) && $(ASAN_ENV) SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

check-tsan: setup
	$(TSAN_ENV) cmake -S . -B $(TSANDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVELIN_SANITIZE=thread
	$(TSAN_ENV) cmake --build $(TSANDIR) -j $(JOBS)
	cd $(TSANDIR) && $(TSAN_ENV) SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -L '$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD) $(FUZZDIR) $(ASANDIR) $(TSANDIR)
