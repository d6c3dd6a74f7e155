#!/usr/bin/env bash
# The Debian package, end to end: builds it (cpack) from the build folder, installs it with apt,
# checks what it put where, starts the installed program offscreen to its first window and saves a
# picture of it, then removes the package and checks that nothing of it is left.
#
#   scripts/package_test.sh [PICTURE]      PICTURE default $BUILD_DIR/package/dravolk-installed.png
#
# Needs root (or sudo): it installs into /usr. Refuses to run while a dravolk package is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
build=${BUILD_DIR:-build}
out=$build/package
picture=${1:-$out/dravolk-installed.png}
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
fail() { echo "package test: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' dravolk 2>/dev/null | grep -q "ok installed"; then
  fail "a dravolk package is already installed; remove it first (apt-get remove dravolk)"
fi

[ -f "$build/build.ninja" ] || BUILD_DIR="$build" scripts/build.sh
# cpack builds everything first (as `cmake --install` does): here, at lowest priority.
nice -n 19 cmake --build "$build" -j "$(nproc)"
rm -rf "$out" && mkdir -p "$out"
(cd "$build" && nice -n 19 cpack -G DEB -B "$PWD/package" >package/cpack.log) \
  || { cat "$out/cpack.log"; fail "cpack failed"; }
deb=$(ls "$out"/dravolk_*.deb)
echo "package test: built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends

cleanup() {
  if dpkg-query -W -f='${Status}' dravolk 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq dravolk >/dev/null || true
  fi
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >"$out/apt-install.log" 2>&1 \
  || { cat "$out/apt-install.log"; fail "apt could not install the package"; }

installed=(/usr/bin/dravolk /usr/bin/dravolk-cli /usr/share/applications/dravolk.desktop
           /usr/share/icons/hicolor/scalable/apps/dravolk.svg /usr/share/icons/hicolor/256x256/apps/dravolk.png)
for f in "${installed[@]}"; do [ -f "$f" ] || fail "$f is not installed"; done
grep -qx 'Exec=dravolk' /usr/share/applications/dravolk.desktop || fail "the menu entry does not start dravolk"
grep -q '^Name\[zh_CN\]=.*多钱包交易' /usr/share/applications/dravolk.desktop || fail "the menu entry has no Chinese name"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate /usr/share/applications/dravolk.desktop; fi
/usr/bin/dravolk --version
/usr/bin/dravolk-cli --version
[ "$(/usr/bin/dravolk-cli keccak 0x)" = 0xc5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470 ] \
  || fail "the installed dravolk-cli computes a wrong hash"

# The installed program, started as a user would (a home of its own, so no real setting is touched),
# on the offscreen platform: it shows its first window and saves a picture of it.
home=$(mktemp -d)
mkdir -p "$(dirname "$picture")"
picture=$(realpath "$picture")
rm -f "$picture"
(cd "$home" && HOME="$home" LANG=zh_CN.UTF-8 QT_QPA_PLATFORM=offscreen DRAVOLK_SCREENSHOT="$picture" \
  timeout 120 /usr/bin/dravolk) || { rm -rf "$home"; fail "the installed program did not show its window"; }
rm -rf "$home"
[ -s "$picture" ] || fail "no picture of the window"
# The PNG header's size: the window's client area.
size=$(od -An -tu1 -j16 -N8 "$picture" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
[ "$size" = 1194x617 ] || fail "the window's picture is $size, not 1194x617"
echo "package test: the installed program showed its window ($picture)"

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq dravolk >"$out/apt-remove.log" 2>&1 \
  || { cat "$out/apt-remove.log"; fail "apt could not remove the package"; }
trap - EXIT
if dpkg-query -W -f='${Status}' dravolk 2>/dev/null | grep -q "installed"; then fail "dravolk is still installed"; fi
for f in "${installed[@]}" /usr/share/icons/hicolor/16x16/apps/dravolk.png; do
  [ ! -e "$f" ] || fail "$f is left after the removal"
done
echo "package test: installed, started and removed cleanly in $((SECONDS - start)) s"
