#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# the machine lacks them. Each scripts/packages/*.txt lists one concern's needs.
set -euo pipefail
cd "$(dirname "$0")/.."

read -r -a packages <<< "$(cat scripts/packages/*.txt | tr '\n' ' ')"

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
