# SPDX-License-Identifier: GPL-2.0-or-later
# Dravelin Jukebox: set-up, build, run, install, package and test.
#   make run      install what building and running need, build, start the jukebox
#   make install  install it (PREFIX=/usr/local; DESTDIR for a staging root)
#   make uninstall  remove what the last make install put there (wherever DESTDIR and PREFIX put it)
#   make deb      build the Debian packages with dpkg-buildpackage: the binary
#                 package $(BUILD)/dravelin_3.0_amd64.deb, the source package
#                 and the rest in $(BUILD)/deb/
#   make windows  cross-build the Windows programs into build-win (dravelin.exe: one file)
#   make windows-installer
#                 the Windows installer build-win/dravelin-3.0-setup.exe (NSIS)
#   make test     also install the test tools, then every test, headless
#   make bench    build and run the benchmarks
#   make fuzz     build the fuzz targets with clang and run each for a while
#   make fuzz-long SECONDS=N [PARALLEL=6] [RUNS=M]
#                 run every fuzz target for N seconds, PARALLEL at a time
#   make soak     1,000 whole starts of the program under Xvfb, counting deaths,
#                 then 200 kills while it saves, counting torn playlist files
#   make check-sanitize
#                 every test under AddressSanitizer and UndefinedBehaviorSanitizer
#                 (build-asan), then the tests that run the audio thread under
#                 ThreadSanitizer (build-tsan); the first finding fails the run

# JOBS=N: how many compilers and tests run at once (all cores by default).
BUILD    ?= build
FUZZDIR  ?= build-fuzz
ASANDIR  ?= build-asan
TSANDIR  ?= build-tsan
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
DESTDIR  ?=

# Debian packages that building and running the jukebox need: the compiler,
# the libraries (libsystemd's sd-bus for the desktop's media controls), the
# soundfonts, the songs and fonts the assets are made
# from, xdg-open for the credits box's Website button, and the X fonts that
# SDL draws the dravelin command's message boxes with.
PACKAGES := build-essential cmake pkg-config \
            libsdl2-dev libx11-dev libfluidsynth-dev libsystemd-dev zlib1g-dev \
            fluid-soundfont-gm timgm6mb-soundfont openttd-openmsx console-setup-linux \
            xdg-utils xfonts-base
# What the Windows build adds: the MinGW-w64 cross compiler, its zlib, NSIS
# for the installer, and Wine for the Windows tests.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis wine64
# What building the Debian package adds: debhelper and dpkg's tools.
DEB_PACKAGES := debhelper dpkg-dev
# The fuzz targets are built with clang.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# What the tests, the benchmarks and the package checks add (the tests build
# the fuzz targets too; the desktop's tests run a session bus, playerctl, a
# PulseAudio server of their own and xrdb).
TEST_PACKAGES := googletest libgtest-dev libbenchmark-dev libebur128-dev fluidsynth zip unzip \
                 xvfb xdotool x11-utils x11-xserver-utils libxtst-dev imagemagick sox python3 \
                 dbus playerctl pulseaudio pulseaudio-utils \
                 desktop-file-utils appstream lintian man-db devscripts $(DEB_PACKAGES) openssl osslsigncode \
                 $(WINDOWS_PACKAGES) $(FUZZ_PACKAGES)

# The sub-makes of CMake's build say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all setup setup-test build build-test run install uninstall deb test bench fuzz fuzz-build fuzz-long soak check-sanitize check-asan check-tsan clean

all: build

setup:
	@PACKAGES="$(PACKAGES)" sh tools/setup.sh

setup-test: setup
	@PACKAGES="$(TEST_PACKAGES)" sh tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The tests and benchmarks are switched on once their libraries are there.
build-test: setup-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DDRAVELIN_TESTS=ON -DDRAVELIN_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Started like the installed jukebox: through the dravelin starter, so the
# playlist is kept in the user's state folder (~/.local/state/dravelin), not
# in the build folder.
run: build
	cmake --install $(BUILD) --prefix "$(abspath $(BUILD))/stage" >/dev/null
	"$(abspath $(BUILD))/stage/bin/dravelin"

# CMake lists what it installed in install_manifest.txt, without DESTDIR,
# and the staged install of make run replaces it: make install keeps a list
# of its own, of the files where they are.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@DESTDIR="$(DESTDIR)" sh tools/uninstall.sh --record $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt

# Removes the files the last make install listed, and the jukebox's own
# folders left empty; nothing else.
uninstall:
	@sh tools/uninstall.sh "$(BUILD)/installed_files.txt"

deb: setup
	@PACKAGES="$(DEB_PACKAGES)" sh tools/setup.sh
	JOBS=$(JOBS) sh tools/make_deb.sh $(BUILD)

test: build-test
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure --progress -j $(JOBS) --timeout 900

soak: build-test
	bash tests/soak/soak.sh $(BUILD) 1000
	bash tests/soak/kill_saves.sh $(BUILD) 200

bench: build-test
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
TSAN_TESTS ?= ^(test_media|test_platform_fluidsynth|test_platform_sdl|test_core|test_ui|test_sounds|script_.*)$$

check-sanitize: check-asan check-tsan

check-asan: setup-test
	$(ASAN_ENV) cmake -S . -B $(ASANDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVELIN_SANITIZE=address,undefined,float-cast-overflow
	$(ASAN_ENV) cmake --build $(ASANDIR) -j $(JOBS)
	cd $(ASANDIR) && $(ASAN_ENV) SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

check-tsan: setup-test
	$(TSAN_ENV) cmake -S . -B $(TSANDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVELIN_SANITIZE=thread
	$(TSAN_ENV) cmake --build $(TSANDIR) -j $(JOBS)
	cd $(TSANDIR) && $(TSAN_ENV) SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -L '$(TSAN_TESTS)'

# The Windows programs, cross-built with MinGW-w64 into $(WINBUILD):
# dravelin.exe (one file, its assets packed in by the packaging program of
# the Linux build, which is made first), dravelin-pack.exe,
# dravelin-list.exe, pkzip.exe and dravelin-start.exe, the installed
# jukebox's starter. Run them on Windows, or with Wine:
# /usr/lib/wine/wine64 build-win/dravelin.exe (Debian's wine64 puts no
# command on the PATH).
WINBUILD ?= build-win
.PHONY: windows windows-installer
windows: build
	@PACKAGES="$(WINDOWS_PACKAGES)" sh tools/setup.sh
	cmake -S . -B $(WINBUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DDRAVELIN_NATIVE_BUILD="$(abspath $(BUILD))"
	cmake --build $(WINBUILD) -j $(JOBS)

# The installer, made with NSIS: dravelin.exe and its starter into Program
# Files, a Start-menu entry, an uninstaller. /S installs it silently.
windows-installer: windows
	cmake --build $(WINBUILD) --target dravelin_installer -j $(JOBS)

# The playlist is not in the build folder, so cleaning keeps the user's
# names and marks.
clean:
	rm -rf $(BUILD) $(FUZZDIR) $(ASANDIR) $(TSANDIR) $(WINBUILD)
