#!/bin/sh
# Puts one printer model's data files in place below
# /opt/vandrel/Quilby/<model>/inf from the shipped defaults of that model.
#   vdmodeldata <defaults-dir> <model>
# A file that is missing is copied from the defaults. A file that is there is
# the user's: the rc file is kept as it is; the definition file, paperinf,
# ImagingArea and PaperDimension are made again from the defaults (so a newer
# release's built-in media arrive) with every custom label line the paper
# size tools added ("VdL..." lines) carried over where the tools put them.
# Running it again changes nothing. The model directory is taken below
# $VD_SYSROOT when that is set; <defaults-dir> is used as given.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: vdmodeldata <defaults-dir> <model>" >&2
  exit 2
fi
defaults=$1
model=$2
case $model in
  ''|*[!a-z0-9]*) echo "vdmodeldata: bad model name: $model" >&2; exit 2 ;;
esac
if [ ! -f "$defaults/vd${model}rc" ]; then
  echo "vdmodeldata: no defaults of $model in $defaults" >&2
  exit 1
fi
inf="${VD_SYSROOT:-}/opt/vandrel/Quilby/$model/inf"

# The default followed by the user's custom label lines: in the definition
# file right after "[CustomTape]", elsewhere at the end.
merged_content() {
  awk -v user="$2" '
    BEGIN { while ((getline line < user) > 0) if (line ~ /^VdL/) labels = labels line "\n" }
    { print }
    /^\[CustomTape\]/ { printf "%s", labels; placed = 1 }
    END { if (!placed) printf "%s", labels }
  ' "$1"
}

# Replaces the file through a temporary beside it, keeping its mode and owner.
replace_file() {
  target=$1
  content=$2
  tmp="$target.vdnew"
  rm -f "$tmp"
  cat "$content" > "$tmp"
  if [ -e "$target" ]; then
    chmod --reference="$target" "$tmp"
    chown --reference="$target" "$tmp"
  else
    chmod 0644 "$tmp"
  fi
  sync "$tmp"
  mv -f "$tmp" "$target"
}

mkdir -p "$inf/customtape"
chmod 0755 "$inf" "$inf/customtape"

work=$(mktemp)
trap 'rm -f "$work"' EXIT

if [ ! -e "$inf/vd${model}rc" ]; then
  replace_file "$inf/vd${model}rc" "$defaults/vd${model}rc"
fi
for name in "vd${model}func" "paperinf${model}qb1" ImagingArea PaperDimension; do
  if [ -e "$inf/$name" ]; then
    merged_content "$defaults/$name" "$inf/$name" > "$work"
  else
    cat "$defaults/$name" > "$work"
  fi
  if ! cmp -s "$work" "$inf/$name"; then
    replace_file "$inf/$name" "$work"
  fi
done
