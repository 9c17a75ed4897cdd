#!/usr/bin/env bash
# Installs what is missing. Safe to run again: it does nothing when all is in
# place.
#   install-deps.sh run    what building and running the plugin and the app needs
#   install-deps.sh        that, and everything the tests need besides (the test
#                          frameworks, the virtual display, the sanitizer runtimes
#                          and the hosts: JACK, jalv, Ardour)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

juce_version=8.0.6
juce_deb_version=8.0.6+ds-2
juce_cmake_dir="$root/.deps/juce-cmake"

# The title font: Gugi Regular (SIL Open Font License 1.1), taken from its npm
# package and checked against a known digest.
font_package=@expo-google-fonts/gugi@0.2.0
font_member=package/Gugi_400Regular.ttf
font_sha256=fc46941b76acac2e0336584ef94a33d598fe3a1cd19eabd669a44f98deecbba4
font_file="$root/.deps/fonts/Gugi-Regular.ttf"

bookworm_packages=(
  build-essential cmake pkgconf ca-certificates ccache patch
  libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
  libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libpng-dev
  libjpeg-dev zlib1g-dev
)
case "${1:-test}" in
  run) ;;
  test)
    bookworm_packages+=(
      libgtest-dev libbenchmark-dev
      xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick
      clang-14 libclang-rt-14-dev
      jackd2 libjack-jackd2-dev jalv lilv-utils lv2-dev sordi ardour
    )
    ;;
  *)
    echo "usage: install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

font_ready() {
  [ -f "$font_file" ] && echo "$font_sha256  $font_file" | sha256sum --check --status
}

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' || echo "$pkg"
  done
}

juce_modules_ready() {
  [ "$(dpkg-query -W -f='${Version}' juce-modules-source-data 2>/dev/null)" = "$juce_deb_version" ]
}

juce_cmake_ready() {
  [ -f "$juce_cmake_dir/JUCEUtils.cmake" ] && [ -f "$juce_cmake_dir/JUCEModuleSupport.cmake" ]
}

# The trixie source reuses the mirror this machine already uses, pinned so that
# only the JUCE module sources can come from it.
add_trixie_source() {
  local list=/etc/apt/sources.list.d/trixie-juce.sources
  [ -f "$list" ] && return 0
  local mirror
  mirror=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n 1 || true)
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  [ -n "$mirror" ] || { echo "install-deps: no Debian mirror configured" >&2; exit 1; }
  "${sudo_cmd[@]}" tee "$list" >/dev/null <<SRC
Types: deb
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" tee /etc/apt/preferences.d/trixie-juce >/dev/null <<PIN
Package: *
Pin: release n=trixie
Pin-Priority: -1

Package: juce-modules-source-data juce-modules-source
Pin: release n=trixie
Pin-Priority: 990
PIN
}

needs_update=0
font_ready || command -v npm >/dev/null || bookworm_packages+=(npm)
missing=$(missing_packages "${bookworm_packages[@]}")
if [ -n "$missing" ] || ! juce_modules_ready || ! juce_cmake_ready; then
  needs_update=1
fi

if [ "$needs_update" -eq 1 ]; then
  add_trixie_source
  "${sudo_cmd[@]}" apt-get update -qq
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends $missing
  fi
  if ! juce_modules_ready; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
      "juce-modules-source-data=$juce_deb_version"
  fi
  if ! juce_cmake_ready; then
    work=$(mktemp -d)
    (cd "$work" && apt-get download "juce-modules-source=$juce_deb_version" >/dev/null)
    dpkg-deb -x "$work"/juce-modules-source_*.deb "$work/unpacked"
    mkdir -p "$juce_cmake_dir"
    cp -r "$work"/unpacked/usr/lib/*/cmake/JUCE-$juce_version/. "$juce_cmake_dir/"
    rm -rf "$work"
  fi
fi

if ! font_ready; then
  work=$(mktemp -d)
  (cd "$work" && npm pack --silent "$font_package" >/dev/null)
  tar -xzf "$work"/*.tgz -C "$work" "$font_member"
  echo "$font_sha256  $work/$font_member" | sha256sum --check --status \
    || { echo "install-deps: the title font does not match its digest" >&2; rm -rf "$work"; exit 1; }
  mkdir -p "$(dirname "$font_file")"
  mv "$work/$font_member" "$font_file"
  rm -rf "$work"
fi

juce_modules_ready || { echo "install-deps: JUCE $juce_version modules missing" >&2; exit 1; }
juce_cmake_ready || { echo "install-deps: JUCE CMake files missing" >&2; exit 1; }
font_ready || { echo "install-deps: title font missing" >&2; exit 1; }
