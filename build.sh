#!/usr/bin/env bash
# Builds and starts the program (run), builds and runs every test headless (test), fuzzes
# every reader of outside input (fuzz [seconds]) or prints the benchmarks' figures (bench).
# Installs the Debian packages the build needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev libgl-dev libxcb1-dev
    qcoro-qt6-dev nlohmann-json3-dev libssl-dev
    libgtest-dev libgmock-dev dbus-daemon
    g++-mingw-w64-x86-64-posix
)

# The tests also check that the tree compiles with clang; fuzzing needs its libFuzzer runtime too.
clang_packages=(clang-14 jq)
fuzz_packages=(clang-14 libclang-rt-14-dev)

install_missing() {
    local missing=()
    for package in "${packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Windows-only sources, which this machine cannot build: compiled with mingw-w64 so that they
# cannot rot. A seam's Windows files are appended here.
windows_sources=(
    host/keys/ncrypt_key_storage_providers.cpp
    host/system/dwm_title_bar_theme.cpp
    host/system/instance_lock_windows.cpp
    host/system/registry_url_scheme.cpp
    host/system/system_services_windows.cpp
    host/system/win32_command_line.cpp
    host/system/win32_console.cpp
    host/wns/bootstrap_library.cpp
)

check_windows_sources() {
    local source
    for source in "${windows_sources[@]}"; do
        x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -Ihost "$source"
    done
}

# Debian's clang, the fuzzing compiler, must accept every source that g++ builds: a syntax-only
# pass over a finished build's compile database (its generated sources exist by then), in parallel.
check_with_clang() {   # check_with_clang <build folder>
    jq -j '.[] | "cd \(.directory | @sh) && \(.command | sub("^\\S+"; "clang++-14 -fsyntax-only") | sub(" -o \\S+"; ""))\u0000"' \
        "$1/compile_commands.json" | xargs -0 -n 1 -P "$(nproc)" sh -c
}

build() {   # build <folder> <cmake options...>
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja "$@" >/dev/null
    cmake --build "$folder"
}

case "${1:-}" in
run)
    shift
    install_missing
    build build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_TESTS=OFF
    exec build/run/bin/Quillmar "$@"
    ;;
test)
    install_missing "${clang_packages[@]}"
    check_windows_sources
    build build/test -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON
    check_with_clang build/test
    ctest --test-dir build/test --output-on-failure --parallel "$(nproc)" --no-tests=error
    ;;
fuzz)
    seconds=${2:-60}
    install_missing "${fuzz_packages[@]}"
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
        -DQUILLMAR_FUZZ=ON -DQUILLMAR_TESTS=OFF >/dev/null
    targets=()
    for source in tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        targets+=("$name")
    done
    cmake --build build/fuzz $(printf -- '--target fuzz_%s ' "${targets[@]}")
    # Each target fuzzes on its own core, from a working copy of its seed corpus; whatever
    # makes it fail is left in build/fuzz/artifacts/<target>/ to be kept as a reproducer.
    parallel=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
    status=0
    printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} sh -c '
        mkdir -p build/fuzz/corpus/{} build/fuzz/artifacts/{}
        cp -n tests/fuzz/corpus/{}/* build/fuzz/corpus/{}/ 2>/dev/null
        # A target without saved reproducers has no folder of them.
        reproducers=$(ls -d tests/fuzz/reproducers/{} 2>/dev/null)
        QT_QPA_PLATFORM=offscreen build/fuzz/bin/fuzz_{} -max_total_time='"$seconds"' -print_final_stats=1 \
            -artifact_prefix=build/fuzz/artifacts/{}/ build/fuzz/corpus/{} $reproducers \
            >build/fuzz/{}.log 2>&1
        result=$?
        echo "{}: $(grep -o "stat::number_of_executed_units: *[0-9]*" build/fuzz/{}.log | grep -o "[0-9]*$") executions, exit $result"
        exit $result' || status=1
    exit $status
    ;;
bench)
    install_missing
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_BENCH=ON >/dev/null
    cmake --build build/bench --target bench_startup bench_pin_check bench_push_delivery
    # Real windows where there is a display (under xvfb-run, say), the headless platform elsewhere.
    platform=offscreen
    [ -n "${DISPLAY:-}" ] && platform=xcb
    for program in bench_startup bench_pin_check bench_push_delivery; do
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-$platform} "build/bench/bin/$program"
    done
    ;;
*)
    echo "usage: $0 run [arguments...] | test | fuzz [seconds] | bench" >&2
    exit 2
    ;;
esac
