#!/usr/bin/env bash
# Sets up, builds and installs the suite into a private root inside the build
# tree and prints the sample label two ways, writing the printer streams and
# a PNG picture of every sheet:
#   1. through the LPRng input filter (Ghostscript and the print filter);
#   2. through the Printer Application quilby: a private server on loopback
#      (a free port, its state and spool in the demo's folder) with one
#      printer on a file: device, the label sent over IPP as PNG and as PDF.
# The server is stopped at the end; --keep leaves it running to look at its
# web page.
#   scripts/demo.sh [--keep] [model [medium]]   (default: kx7620em, the rc file's medium)
set -euo pipefail
cd "$(dirname "$0")/.."

keep=""
positional=()
for arg in "$@"; do
  case $arg in
    --keep) keep=yes ;;
    -*) echo "usage: scripts/demo.sh [--keep] [model [medium]]" >&2; exit 2 ;;
    *) positional+=("$arg") ;;
  esac
done
model=${positional[0]:-kx7620em}
medium=${positional[1]:-}
build=build
root=$PWD/$build/demo-root
out=$PWD/$build/demo
base=$root/opt/vandrel/Quilby

scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# A server left running by an earlier "--keep" holds files in $out.
if [ -f "$out/quilby/server.pid" ]; then
  old=$(cat "$out/quilby/server.pid")
  if kill -0 "$old" 2> /dev/null && grep -q quilby "/proc/$old/cmdline" 2> /dev/null; then
    echo "Stopping the demo's earlier quilby server (process $old)."
    kill "$old"
    for _ in $(seq 100); do kill -0 "$old" 2> /dev/null || break; sleep 0.1; done
  fi
fi

rm -rf "$root" "$out"
mkdir -p "$out"
DESTDIR=$root cmake --install "$build" --prefix /usr --component "$model" > /dev/null
DESTDIR=$root cmake --install "$build" --prefix /usr --component common > /dev/null
mkdir -p "$root/var/tmp"
export VD_SYSROOT=$root VD_END_WAIT_MS=0
inspect=$root/usr/bin/vdstreaminspect

if [ -n "$medium" ]; then
  "$base/$model/lpd/vdprintconf_$model" -P demo -media "$medium"
fi

# --- 1. The LPRng input filter -------------------------------------------

status=0
"$base/$model/lpd/vdlprfilter_$model" < data/samples/label.ps > "$out/label.prn" || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$out/label.prn" ]; then
  echo "The input filter did not print the sample (status $status): see its messages above." >&2
  exit 1
fi
"$inspect" --png "$out/label" "$out/label.prn"

# --- 2. The Printer Application quilby -----------------------------------

quilby=$PWD/$build/printerapp/quilby
state=$out/quilby
device=$state/device
mkdir -p "$state/spool" "$device"
# PAPPL's own local socket goes to SNAP_COMMON, the print filter's pipes and
# PAPPL's temporary files to TMPDIR: both private to the demo.
export SNAP_COMMON=$state TMPDIR=$state

# A free port on loopback.
port=""
for candidate in $(seq 18631 18730); do
  if ! (echo > "/dev/tcp/127.0.0.1/$candidate") 2> /dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "No free port on 127.0.0.1 between 18631 and 18730." >&2; exit 1; }

"$quilby" server -o listen-hostname=127.0.0.1 -o server-port="$port" \
  -o state-file="$state/quilby.state" -o auth-file="$state/quilby.passwd" \
  -o spool-directory="$state/spool" -o log-file="$state/log" -o log-level=info \
  < /dev/null > "$state/server.out" 2>&1 &
server_pid=$!
echo "$server_pid" > "$state/server.pid"

# Stops the server on the way out, unless it is to be kept and all went well.
stop_server() {
  local status=$?
  if [ -n "$server_pid" ] && { [ -z "$keep" ] || [ "$status" -ne 0 ]; }; then
    kill "$server_pid" 2> /dev/null || true
    wait "$server_pid" 2> /dev/null || true
    rm -f "$state/server.pid"
  fi
  exit "$status"
}
trap stop_server EXIT

for _ in $(seq 300); do
  (echo > "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
  kill -0 "$server_pid" 2> /dev/null || { echo "quilby ended at start; its log: $state/log" >&2; exit 1; }
  sleep 0.1
done
uri=ipp://127.0.0.1:$port/ipp/print/demo

# The local socket lets the sub-commands administer the server without a
# login. The new printer's defaults, its loaded medium included, are those of
# the model's rc file.
"$quilby" add -d demo -m "$model" -v "file://$device?ext=prn"

# Prints one document through IPP (Print-Job, then waits for the job's end)
# and draws the sheets the printer's device got as <name>-<n>.png.
print_through_quilby() {
  local name=$1 file=$2 before after stream
  before=$(ls "$device")
  ipptool -tf "$file" -T 120 "$uri" print-job-and-wait.test > "$out/$name.ipptool" ||
    { cat "$out/$name.ipptool" >&2; echo "quilby did not print $file; its log: $state/log" >&2; exit 1; }
  after=$(ls "$device")
  stream=$(comm -13 <(echo "$before") <(echo "$after") | head -1)
  if [ -z "$stream" ] || [ ! -s "$device/$stream" ]; then
    echo "quilby printed nothing for $file; its log: $state/log" >&2
    grep -i "job" "$state/log" | tail -5 >&2
    exit 1
  fi
  mv "$device/$stream" "$out/$name.prn"
  "$inspect" --png "$out/$name" "$out/$name.prn"
}

# The sample label as a PNG of 300 dpi and as a PDF, both made by Ghostscript.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r300 -sOutputFile="$out/label.png" data/samples/label.ps
ps2pdf data/samples/label.ps "$out/label.pdf"

print_through_quilby quilby-png "$out/label.png"
print_through_quilby quilby-pdf "$out/label.pdf"
pdf_line="  as PDF: $out/quilby-pdf.prn, pictures $out/quilby-pdf-<n>.png"

cat <<DONE

Printed data/samples/label.ps for the $model on the private root $root
(settings: $base/$model/inf/vd${model}rc).
Through the LPRng input filter:
  printer stream: $out/label.prn
  sheet pictures: $out/label-<n>.png
Through the Printer Application quilby (log: $state/log):
  as PNG: $out/quilby-png.prn, pictures $out/quilby-png-<n>.png
$pdf_line
Send a stream to a real printer with e.g.: cat $out/label.prn > /dev/usb/lp0
DONE

if [ -n "$keep" ]; then
  cat <<KEEP

quilby keeps running (process $server_pid) on 127.0.0.1:$port:
  web page:  http://127.0.0.1:$port/
  a login for the pages that change things:
             $quilby passwd -o auth-file=$state/quilby.passwd admin
  print:     ipptool -tf FILE $uri print-job-and-wait.test
  stop it:   kill $server_pid
KEEP
fi
