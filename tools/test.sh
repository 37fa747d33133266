#!/bin/sh
# Builds Carousel and runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing run of the icon loader, the
# console build with its checks, smoke run and emulated console, the suite cross-built for ARM
# under qemu-arm, and the console build on a real kernel.
#
#   tools/test.sh            every test (the README's test command, and CI's)
#   tools/test.sh --quick    the normal and the sanitized suites alone, for day-to-day work
#
# Each step's time is said at the end.
set -e
cd "$(dirname "$0")/.."
started=$(date +%s)

quick=""
case "${1:-}" in
    "") ;;
    --quick) quick=1 ;;
    *) echo "usage: tools/test.sh [--quick]" >&2; exit 2 ;;
esac

# Everything the test command installs, said up front when it cannot be.
. tools/root.sh
root_plan_of tools/install-deps.sh
if [ -z "$quick" ]; then
    root_plan_of sh tools/fuzz.sh
    root_plan_of sh tools/console-smoke.sh
    root_plan_of sh tools/test-arm.sh
    root_plan_of sh tools/console-kernel.sh
fi
root_check
# The packages of the steps after the suites, installed while the suites build and run.
later_packages=$(printf '%s' "$root_notes" | sed -n 's/^package //p' | awk '!seen[$0]++' |
    tr '\n' ' ')

step_name=""
step_started=$started
step_times=""
step() { # step NAME: the step before ends here and NAME begins
    now=$(date +%s)
    [ -z "$step_name" ] || step_times="$step_times$step_name: $((now - step_started)) s
"
    step_name=$1
    step_started=$now
    [ -z "$1" ] || echo "test.sh: $1"
}
background=""
finish() {
    status=$?
    # A step that failed leaves nothing running behind it.
    [ -z "$background" ] || kill -TERM "-$background" 2>/dev/null || true
    step ""
    printf '%s' "$step_times" | sed 's/^/test.sh: took /'
    echo "test.sh: the whole run took $(($(date +%s) - started)) s (status $status)"
}
trap finish EXIT
trap 'exit 130' INT TERM

jobs=$(nproc 2>/dev/null || echo 2)
step "what to install, and the suites' packages"
tools/install-deps.sh

if [ -z "$quick" ]; then
    # Through sudo, which asks in the foreground, they are installed now.
    if [ -n "$sudo" ] && [ -n "$later_packages" ]; then
        # shellcheck disable=SC2086
        tools/install-deps.sh $later_packages
        later_packages=""
    fi
    # Meanwhile, on the side: every other step's packages, then the test kernel, at a lower
    # priority so that it takes only the cores' idle moments (while tests wait on a screen, the
    # one-core fuzzer and emulators, downloads). In a session of its own, so that it can be
    # stopped whole.
    mkdir -p build
    side_log=$PWD/build/test-side.log
    installed=$PWD/build/test-side.installed
    rm -f "$installed"
    # shellcheck disable=SC2016
    setsid sh -c '
        status=0
        [ -z "$1" ] || tools/install-deps.sh $1 || status=$?
        echo $status > "$2"
        [ $status -eq 0 ] || exit $status
        exec nice -n 10 sh tools/build-kernel.sh' - "$later_packages" "$installed" \
        > "$side_log" 2>&1 < /dev/null &
    background=$!
fi

step "the suites"
cmake -S . -B build
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

step "the suites under AddressSanitizer and UBSan"
cmake -S . -B build-asan -DCAROUSEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
# Those that run no code of the build (the C++98 compile, the modules' layering, the needed
# libraries, the artwork, the advice without root) are not run twice.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" \
    -E '^(cxx98_compile|layering|needed_libraries|artwork_regenerates|root_advice)$')

[ -z "$quick" ] || exit 0

step "waiting for the other steps' packages"
while [ ! -f "$installed" ] && kill -0 "$background" 2>/dev/null; do
    sleep 1
done
if [ "$(cat "$installed" 2>/dev/null)" != 0 ]; then
    cat "$side_log"
    echo "test.sh: installing the other steps' packages failed" >&2
    exit 1
fi

# Whatever bytes a card holds where an icon should be: a short fuzzing run of the icon loader.
step "fuzzing the icon loader"
sh tools/fuzz.sh 30

# The console itself: its static old-ABI build from Debian's sources, checked, and run on an
# ARMv4T under qemu-arm beside the armel build and on an emulated screen and pad (several
# minutes the first time, downloads included; the libraries are kept in build-console/ for
# later runs).
step "the console build"
sh tools/console-smoke.sh

# The console package built twice, in two folders at two times, must be the same zip, and
# release/ must be what these sources build, unless they have moved on since it was cut.
step "the release check"
bash tools/release-check.sh

# The same suite cross-built for 32-bit ARM (EABI, not for the console), run under qemu-arm.
step "the suite on armel"
sh tools/test-arm.sh

# The console build on a real Linux kernel under qemu-system-arm: the packaged carousel.gpe
# started, slid and handed over, and started again by a program (the kernel, built on the side
# from Debian's linux-source-6.1, is kept in build-kernel/).
step "waiting for the test kernel"
status=0
wait "$background" || status=$?
background=""
sed -n 's/^kernel build: /test kernel: /p' "$side_log"
if [ "$status" -ne 0 ]; then
    tail -40 "$side_log"
    echo "test.sh: building the test kernel failed (status $status); its log: $side_log" >&2
    exit 1
fi
step "the console build on a real kernel"
sh tools/console-kernel.sh
