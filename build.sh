#!/usr/bin/env bash
# Builds and starts the program (run) or builds and runs every test headless (test).
# Installs the Debian packages the build needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev libqt6websockets6-dev qt6-svg-dev libgl-dev
    qcoro-qt6-dev nlohmann-json3-dev libssl-dev
    libgtest-dev libgmock-dev
    g++-mingw-w64-x86-64-posix
)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
    install_missing
    build build/test -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON
    ctest --test-dir build/test --output-on-failure --parallel "$(nproc)" --no-tests=error
    ;;
*)
    echo "usage: $0 run [arguments...] | test" >&2
    exit 2
    ;;
esac
