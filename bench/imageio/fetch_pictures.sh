#!/usr/bin/env bash
# Builds the benchmark's picture folder: the photographs and rendered wallpapers of
# Debian's plasma-workspace-wallpapers (photographs converted to PNG), sides up to 3840,
# plus the small icons of the PNG conformance suite in libsixel-examples.
#   bench/imageio/fetch_pictures.sh [folder]     (default build/bench-pictures)
# Nothing is installed: the packages are downloaded and unpacked into the folder.
set -euo pipefail
out=${1:-build/bench-pictures}
mkdir -p "$out/deb"
cd "$out/deb"
if ! ls plasma-workspace-wallpapers_*.deb >/dev/null 2>&1; then
  apt-get download plasma-workspace-wallpapers libsixel-examples
fi
for d in *.deb; do dpkg-deb -x "$d" tree; done
cd ..
n=0
while IFS= read -r f; do
  [[ -L "$f" ]] && continue
  size=$(basename "$f"); size=${size%.*}; w=${size%x*}; h=${size#*x}
  (( w <= 3840 && h <= 3840 && w >= 900 )) || continue
  name=$(echo "$f" | sed -e 's|.*/wallpapers/||' -e 's|/contents/images/|-|' -e 's|\.[a-z]*$||')
  if [[ "$f" == *.jpg ]]; then
    [[ -f "photo-$name.png" ]] || convert-im6.q16 "$f" "photo-$name.png"
  else
    cp -n "$f" "render-$name.png"
  fi
  n=$((n + 1))
done < <(find deb/tree/usr/share/wallpapers -path '*/contents/images/*' \( -name '*.jpg' -o -name '*.png' \) | sort)
for f in deb/tree/usr/share/doc/libsixel-examples/examples/images/pngsuite/basic/*.png; do
  [[ -f "$f" ]] && cp -n "$f" "icon-$(basename "$f")"
done 2>/dev/null || true
echo "fetch_pictures: $n wallpapers in $out"
