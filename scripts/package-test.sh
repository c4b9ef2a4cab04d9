#!/usr/bin/env bash
# The packages' life on this machine, as root: build them as a packager does,
# with the suite's tests in the package build (lintian-clean),
# install them with apt-get, print through the installed programs on their
# real paths and through a private cupsd queue made from the installed PPD,
# change a setting and add a custom label with the installed tools, upgrade
# to a rebuilt newer version (one more built-in medium) and check that the
# setting and the label stay and the new medium arrives, remove (the user's
# data stays), purge (nothing of ours stays).
#   scripts/package-test.sh [--out DIR]      (default DIR: out/package-test)
# It changes the machine (/opt/vandrel, /usr/lib/cups/filter, a PPD in
# /etc/cups/ppd for the paper size tool) and purges everything at the end,
# also when a step fails. It refuses to run where the suite is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

out=out/package-test
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/package-test.sh [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: run as root (it installs and purges packages)" >&2
  exit 2
fi

packages=(vandrel-quilby printer-driver-vandrel-quilby vandrel-quilby-printer-app)
model=kx7620em
queue=vdpkgtest
base=/opt/vandrel/Quilby
lpd=$base/$model/lpd
inf=$base/$model/inf
cups_ppd=/etc/cups/ppd/$queue.ppd
# Every path the packages and their scripts may create.
ours=(/opt/vandrel /usr/share/vandrel-quilby /usr/libexec/vandrel-quilby /usr/bin/vdstreaminspect
      /usr/share/man/man1/vdstreaminspect.1.gz /usr/share/doc/vandrel-quilby
      /usr/share/doc/printer-driver-vandrel-quilby /usr/lib/cups/filter/rastertovandrelcups
      /usr/share/ppd/vandrel /usr/bin/quilby /usr/share/man/man1/quilby.1.gz
      /usr/share/doc/vandrel-quilby-printer-app "$cups_ppd"
      /lib/systemd/system/quilby.service /etc/quilby.conf /var/lib/quilby
      /etc/systemd/system/multi-user.target.wants/quilby.service)

for path in "${ours[@]}"; do
  if [ -e "$path" ]; then
    echo "package-test: $path exists; this machine has the suite installed, not touching it" >&2
    exit 2
  fi
done
for pkg in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null | grep -qv 'not-installed'; then
    echo "package-test: package $pkg is known to dpkg here; not touching it" >&2
    exit 2
  fi
done

# The service's system user is made by the package and kept by its purge
# (Debian keeps system users): the test removes it when it made it.
made_user=""
getent passwd quilby > /dev/null || made_user=yes

step() { printf '\n== %s (%ds)\n' "$*" "$SECONDS"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/run
rm -rf "$work"
mkdir -p "$work"
chmod 0755 "$out" "$work"
# The private cupsd's state, where the filters (user lp) can reach it.
cupsdir=$(mktemp -d /tmp/vd-package-test.XXXXXX)
chmod 0755 "$cupsdir"
cupsd_pid=""
made_ppd_dir=""

# Stops the private cupsd and purges everything of ours, whatever happened.
cleanup() {
  local status=$?
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2> /dev/null || true
    wait "$cupsd_pid" 2> /dev/null || true
  fi
  rm -rf "$cupsdir"
  rm -f "$cups_ppd"
  [ -z "$made_ppd_dir" ] || rmdir "$made_ppd_dir" 2> /dev/null || true
  # dpkg, not apt-get: apt knows no longer a removed package that had no
  # conffiles, and refuses the whole purge for it.
  dpkg --purge "${packages[@]}" > "$work/purge-at-exit.log" 2>&1 || true
  if [ -n "$made_user" ] && getent passwd quilby > /dev/null; then
    deluser --system quilby > "$work/deluser.log" 2>&1 || true
  fi
  local left=()
  for path in "${ours[@]}"; do
    [ ! -e "$path" ] || left+=("$path")
  done
  if [ ${#left[@]} -gt 0 ]; then
    echo "package-test: left behind: ${left[*]}" >&2
    status=1
  fi
  if [ "$status" -eq 0 ]; then
    echo "package-test: passed in ${SECONDS}s"
  else
    echo "package-test: failed (status $status) after ${SECONDS}s" >&2
  fi
  exit "$status"
}
trap cleanup EXIT

contains() { grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\""; }

# Prints the sample label with the installed LPRng input filter (which runs
# Ghostscript and the print filter on the model's real files) and checks the
# printer stream with the installed inspector.
print_with_installed_filter() {
  local stream=$work/$1.prn
  "$lpd/vdlprfilter_$model" < data/samples/label.ps > "$stream" || fail "vdlprfilter_$model: status $?"
  vdstreaminspect "$stream" > "$work/$1.inspect" || fail "the printed stream is malformed: $(cat "$work/$1.inspect")"
  cat "$work/$1.inspect"
}

# A private cupsd on a free loopback port, its state in $cupsdir.
start_cupsd() {
  local dir=$cupsdir port
  mkdir -p "$dir"/{spool/tmp,cache,state,log,ppd,out}
  chmod 0755 "$dir" "$dir"/*
  chown lp "$dir/out"
  for port in $(seq 18631 18730); do
    (echo > "/dev/tcp/127.0.0.1/$port") 2> /dev/null || break
  done
  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
User lp
CONF
  cat > "$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Browsing No
LogLevel debug
MaxLogSize 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow from 127.0.0.1
  </Limit>
</Policy>
CONF
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
  cupsd_pid=$!
  export CUPS_SERVER=127.0.0.1:$port
  for _ in $(seq 100); do
    grep -q "Listening to 127.0.0.1:$port on fd" "$dir/log/error_log" 2> /dev/null && return 0
    sleep 0.1
  done
  fail "cupsd did not start: $(cat "$dir/log/error_log" 2> /dev/null)"
}

# Prints the PDF on the queue and checks the stream the CUPS filter wrote.
print_through_cups() {
  local name=$1 media=$2 output=$cupsdir/out/$queue.prn id state=""
  rm -f "$output"
  id=$(lp -d "$queue" -o media="$media" "$cupsdir/label.pdf" | sed -n 's/^request id is \([^ ]*\).*/\1/p')
  [ -n "$id" ] || fail "lp took no job"
  for _ in $(seq 300); do
    state=$(lpstat -W completed -o "$queue" | grep -c "^$id " || true)
    [ "$state" = 1 ] && break
    sleep 0.2
  done
  [ "$state" = 1 ] || fail "job $id did not complete: $(lpstat -l -o "$queue"; tail -20 "$cupsdir/log/error_log")"
  cp "$output" "$work/$name.prn"
  vdstreaminspect "$work/$name.prn" > "$work/$name.inspect" || fail "CUPS job $name: malformed stream"
  cat "$work/$name.inspect"
}

installed_version() { dpkg-query -W -f='${Version}' vandrel-quilby; }

step "build the packages, with their tests"
scripts/package.sh --check --out "$out"
version=$(cd "$out/src" && dpkg-parsechangelog -S Version)

step "install $version with apt-get"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$out"/*_"$version"_*.deb
[ "$(installed_version)" = "$version" ] || fail "installed version is $(installed_version)"
filter=$(cups-config --serverbin)/filter/rastertovandrelcups
[ "$(stat -c '%U:%G %a' "$filter")" = "root:root 755" ] || fail "$filter is $(stat -c '%U:%G %a' "$filter")"
for file in "$inf/vd${model}rc" "$inf/vd${model}func" "$inf/paperinf${model}qb1" "$inf/ImagingArea" "$inf/PaperDimension"; do
  [ "$(stat -c '%U %a' "$file")" = "root 644" ] || fail "$file is $(stat -c '%U %a' "$file")"
done
[ -d "$inf/customtape" ] || fail "no $inf/customtape"

step "the installed Printer Application offers a driver for every model"
[ "$(quilby drivers | grep -c '"MFG:Vandrel;MDL:Quilby ')" = 8 ] || fail "quilby drivers: $(quilby drivers 2>&1)"

step "the service: its unit, its options file, its user; a password set"
unit=/lib/systemd/system/quilby.service
[ "$(stat -c '%U %a' "$unit")" = "root 644" ] || fail "$unit is $(stat -c '%U %a' "$unit")"
contains "$unit" "ExecStart=/usr/bin/quilby server "
contains "$unit" "EnvironmentFile=-/etc/quilby.conf"
contains /etc/quilby.conf "QUILBY_OPTIONS="
getent passwd quilby > /dev/null || fail "no system user quilby"
[ "$(id -u quilby)" -lt 1000 ] || fail "quilby is not a system user: $(id quilby)"
if [ -x /usr/bin/systemd-analyze ]; then
  systemd-analyze verify --man=no "$unit" || fail "systemd-analyze verify $unit"
fi
printf 'package test\n' | quilby passwd -o auth-file="$work/quilby.passwd" admin
[ "$(stat -c '%a' "$work/quilby.passwd")" = 600 ] || fail "the password file is $(stat -c '%a' "$work/quilby.passwd")"
if grep -q 'package test' "$work/quilby.passwd"; then fail "the password file holds the password"; fi

step "print with the installed filter on the real paths"
[ -z "${VD_SYSROOT:-}" ] || fail "VD_SYSROOT is set"
print_with_installed_filter first
contains "$work/first.inspect" "cut count 0"

step "a private cupsd queue from the installed PPD prints a PDF"
ps2pdf data/samples/label.ps "$cupsdir/label.pdf"
start_cupsd
lpadmin -p "$queue" -E -v "file://$cupsdir/out/$queue.prn" -P "/usr/share/ppd/vandrel/$model.ppd"
print_through_cups cups-first 60x80

step "change a setting and add a custom label with the installed tools"
"$lpd/vdprintconf_$model" -P "$queue" -half DITHER -cutlabel 2
contains "$inf/vd${model}rc" "Halftone=DITHER"
contains "$inf/vd${model}rc" "CutLabel=2"
# The paper size tool edits the queue's PPD where the machine's cupsd keeps it.
if [ ! -d /etc/cups/ppd ]; then
  mkdir -p /etc/cups/ppd
  made_ppd_dir=/etc/cups/ppd
fi
cp "$cupsdir/ppd/$queue.ppd" "$cups_ppd"
"$lpd/vdpapertoollpr_$model" -P "$queue" -n "Package Test" -w 40 -h 25 -g 3 -t 1.5 -b 1.5 -l 1.5 -r 1.5 -S 1
label_id=$(grep -o '^VdL[0-9A-F]*/Package Test' "$inf/vd${model}func" | cut -d/ -f1)
[ -n "$label_id" ] || fail "no custom label in $inf/vd${model}func"
for file in "paperinf${model}qb1" ImagingArea PaperDimension; do
  contains "$inf/$file" "$label_id"
done
[ -s "$inf/customtape/Package Test.bin" ] || fail "no custom label record"
contains "$cups_ppd" "*PageSize $label_id/Package Test"
lpadmin -p "$queue" -P "$cups_ppd"
print_through_cups cups-custom "$label_id"
cp -a "$inf" "$work/inf-before-upgrade"

step "rebuild a newer version with one more built-in medium"
new_version="$version+pkgtest1"
(
  cd "$out/src"
  echo "45x45|45mm x 45mm|label|531|531|495|461|18|35" >> data/models/media.txt
  sed -i 's/set(VD_BUILTIN_MEDIA_COUNT [0-9]*)/set(VD_BUILTIN_MEDIA_COUNT 22)/' data/models/models.cmake
  grep -q 'VD_BUILTIN_MEDIA_COUNT 22' data/models/models.cmake
  maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
  email=${maintainer##*<}
  DEBFULLNAME=${maintainer% <*} DEBEMAIL=${email%>} \
    dch --newversion "$new_version" --distribution bookworm --force-distribution "Package test: one more built-in medium."
  # Build again in the same build folder: dh runs configure and build anew
  # (make redoes what the change touches), then packages the new version.
  rm -f debian/debhelper-build-stamp debian/*.debhelper.log
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc -nc -Pnocheck
)
scripts/lintian.sh "$out"/*_"$new_version"_*.deb

step "upgrade to $new_version"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$out"/*_"$new_version"_*.deb
[ "$(installed_version)" = "$new_version" ] || fail "installed version is $(installed_version)"
cmp "$work/inf-before-upgrade/vd${model}rc" "$inf/vd${model}rc" || fail "the upgrade changed the rc file"
contains "$inf/vd${model}rc" "Halftone=DITHER"
for file in "vd${model}func" "paperinf${model}qb1" ImagingArea PaperDimension; do
  contains "$inf/$file" "$label_id"
  contains "$inf/$file" "45x45"
done
cmp "$work/inf-before-upgrade/customtape/Package Test.bin" "$inf/customtape/Package Test.bin"
print_with_installed_filter upgraded
contains "$work/upgraded.inspect" "cut count 2"
print_through_cups cups-upgraded "$label_id"

step "remove: the settings and custom labels stay"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${packages[@]}"
[ ! -e "$lpd" ] || fail "$lpd is still there"
[ ! -e "$filter" ] || fail "$filter is still there"
cmp "$work/inf-before-upgrade/vd${model}rc" "$inf/vd${model}rc"
[ -s "$inf/customtape/Package Test.bin" ] || fail "the removal took the custom label"
contains "$inf/vd${model}func" "$label_id"

step "purge: nothing of ours stays"
dpkg --purge "${packages[@]}"
rm -f "$cups_ppd"
for path in "${ours[@]}"; do
  [ ! -e "$path" ] || fail "$path is still there after the purge"
done
for pkg in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null | grep -qv 'not-installed'; then
    fail "dpkg still knows $pkg"
  fi
done
