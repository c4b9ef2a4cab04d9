#!/usr/bin/env bash
# Sets up, builds and installs the suite into a private root inside the build
# tree, prints the sample label through the LPRng input filter and writes the
# printer stream and a PNG picture of every sheet.
#   scripts/demo.sh [model [medium]]      (default: kx7620em, the rc file's medium)
set -euo pipefail
cd "$(dirname "$0")/.."

model=${1:-kx7620em}
medium=${2:-}
build=build
root=$PWD/$build/demo-root
out=$PWD/$build/demo
base=$root/opt/vandrel/Quilby

scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

rm -rf "$root" "$out"
mkdir -p "$out"
DESTDIR=$root cmake --install "$build" --prefix /usr --component "$model" > /dev/null
DESTDIR=$root cmake --install "$build" --prefix /usr --component common > /dev/null
mkdir -p "$root/var/tmp"
export VD_SYSROOT=$root VD_END_WAIT_MS=0

if [ -n "$medium" ]; then
  "$base/$model/lpd/vdprintconf_$model" -P demo -media "$medium"
fi

status=0
"$base/$model/lpd/vdlprfilter_$model" < data/samples/label.ps > "$out/label.prn" || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$out/label.prn" ]; then
  echo "The input filter did not print the sample (status $status): see its messages above." >&2
  exit 1
fi
"$root/usr/bin/vdstreaminspect" --png "$out/label" "$out/label.prn"

cat <<DONE

Printed data/samples/label.ps for the $model on the private root $root
(settings: $base/$model/inf/vd${model}rc).
  printer stream: $out/label.prn
  sheet pictures: $out/label-<n>.png
Send the stream to a real printer with e.g.: cat $out/label.prn > /dev/usb/lp0
DONE
