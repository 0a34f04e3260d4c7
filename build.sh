#!/usr/bin/env bash
# Builds and starts the program (run) or builds and runs every test headless (test).
# Installs the Debian packages the build needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev libqt6websockets6-dev qt6-svg-dev libgl-dev libxcb1-dev
    qcoro-qt6-dev nlohmann-json3-dev libssl-dev
    libgtest-dev libgmock-dev dbus-daemon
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

# Windows-only sources, which this machine cannot build: compiled with mingw-w64 so that they
# cannot rot. A seam's Windows files are appended here.
windows_sources=(
    host/keys/ncrypt_key_storage_providers.cpp
    host/system/dwm_title_bar_theme.cpp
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
    check_windows_sources
    build build/test -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON
    ctest --test-dir build/test --output-on-failure --parallel "$(nproc)" --no-tests=error
    ;;
*)
    echo "usage: $0 run [arguments...] | test" >&2
    exit 2
    ;;
esac
