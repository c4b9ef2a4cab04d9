#!/usr/bin/env bash
# Builds the Debian packages from this tree and checks them with lintian.
#   scripts/package.sh [--check] [--out DIR]      (default DIR: out/deb)
# The tree (the files git knows, changes included) is copied to DIR/src and
# built there with dpkg-buildpackage, so the repository gets no build
# products; the .deb files land in DIR. By default the build uses the
# "nocheck" profile (scripts/test.sh runs the tests); --check builds as a
# packager or a build daemon does, running the suite's tests in the package
# build (debian/rules says which it leaves out and why).
set -euo pipefail
cd "$(dirname "$0")/.."

out=out/deb
check=""
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    --check) check=yes; shift ;;
    *) echo "usage: scripts/package.sh [--check] [--out DIR]" >&2; exit 2 ;;
  esac
done

scripts/deps.sh

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/src"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.buildinfo "$out"/*.changes
mkdir "$out/src"
git ls-files -z --cached --others --exclude-standard \
  | tar --null --files-from=- --ignore-failed-read -cf - \
  | tar -xf - -C "$out/src"

if command -v ccache > /dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
if [ -n "$check" ]; then
  export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
  (cd "$out/src" && dpkg-buildpackage -b -us -uc)
else
  export DEB_BUILD_OPTIONS="nocheck parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
  (cd "$out/src" && dpkg-buildpackage -b -us -uc -Pnocheck)
fi

scripts/lintian.sh "$out"/*.deb
echo "Packages in $out:"
ls -1 "$out"/*.deb
