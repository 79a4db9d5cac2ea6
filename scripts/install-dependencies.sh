#!/usr/bin/env bash
# Installs every package the build and the tests need, from Debian's archive.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang lld pkg-config ccache clang-format
    libgtest-dev
    juce-modules-source libcurl4-openssl-dev
    faust
    libzstd-dev zstd libxsimd-dev librlottie-dev nlohmann-json3-dev libconcurrentqueue-dev libdtl-dev
    xvfb xauth xclip fonts-dejavu-core fonts-lato midicsv python3
    libgl1-mesa-dri libwebkit2gtk-4.0-dev
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
