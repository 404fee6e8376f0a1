# Thin wrapper over the CMake presets. `make run` and `make test` do all the set-up themselves.
.PHONY: run test build check bench screenshot deps clean fuzz package windows

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# Builds only the utility and its library, then starts it on the simulated adapter (without a
# display: on a virtual one served over VNC, see README). ARGS passes options, e.g. ARGS=--help.
run: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target QDM2600_BEX_CAN_Utility -- --no-print-directory
	@bash scripts/run.sh build/default/QDM2600_BEX_CAN_Utility $(ARGS)

# Every test, headless, in the stages scripts/test.sh lists: the normal build, ASan+UBSan,
# ThreadSanitizer, the library alone, the SocketCAN VM, the fuzz corpus replay.
test: deps
	@bash scripts/test.sh

# The normal build's tests only: the quick loop while developing.
check: build
	@ctest --preset default

# The Debian packages, in build/default/package/, built as packagers build them (scripts/package.sh).
package: deps
	@bash scripts/package.sh build/default

bench: build
	@bash scripts/bench.sh

# Runs every libFuzzer target for FUZZ_SECONDS each (default 60); `make test` only replays their corpora.
fuzz: deps
	@bash scripts/fuzz.sh $(or $(FUZZ_SECONDS),60)

screenshot: build
	@bash scripts/screenshot.sh build/default/QDM2600_BEX_CAN_Utility docs/main-window.png

# The native 64-bit Windows program and DLL (mingw-w64), zipped with README-Windows.txt in
# build/windows/; installs the cross compilers it needs.
windows:
	@bash scripts/windows/package.sh

# The receive benchmark through the Win32 window under Wine, quiet and with two CPU hogs beside
# (about 4 minutes); installs the cross compilers and Wine it needs.
.PHONY: bench-windows
bench-windows:
	@bash scripts/windows/bench.sh

clean:
	rm -rf build

# The SocketCAN test VM alone (also a stage of `make test`): the default build's SocketCAN
# tests in a real Linux kernel under qemu; and the SocketCAN receive benchmark in that VM.
.PHONY: test-vm bench-vm
test-vm: build
	@bash scripts/vm/run.sh

bench-vm: build
	@bash scripts/vm/run.sh --bench
