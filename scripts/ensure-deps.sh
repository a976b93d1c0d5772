#!/bin/sh
# Makes sure the build tools are present; installs the missing Debian packages
# when run as root, otherwise names them and stops.
# Usage: ensure-deps.sh [--programs] [extra-package...]
#   --programs  what the programs alone need (no test framework)
tests=1
if [ "${1-}" = --programs ]; then tests=0; shift; fi
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
if [ $tests = 1 ]; then
  [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
  [ -f /usr/include/tinyxml2.h ] || missing="$missing libtinyxml2-dev"
fi
for pkg in "$@"; do
  case "$pkg" in
    libbenchmark-dev) [ -f /usr/include/benchmark/benchmark.h ] || missing="$missing $pkg" ;;
    clang) command -v clang++ >/dev/null 2>&1 || missing="$missing $pkg" ;;
    *) dpkg -s "$pkg" >/dev/null 2>&1 || missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing missing packages:$missing"
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null && exit 0
  echo "error: could not install:$missing" >&2
  exit 1
fi
echo "error: missing packages:$missing" >&2
echo "Install them with: sudo apt-get install -y$missing" >&2
exit 1
