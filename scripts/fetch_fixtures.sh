#!/usr/bin/env bash
# Unpacks the external picture fixtures into a folder, without installing anything:
# the PNG conformance suite of libsixel-examples and the GIF test suite of
# gdk-pixbuf-tests. scripts/setup.sh runs it (into build-deps/fixtures, where the build
# looks by default), so no test fetches anything while the tests run. Exits 0 either way;
# a folder without the "complete" mark means the packages could not be fetched, and the
# fixture tests then report themselves skipped.
#   scripts/fetch_fixtures.sh <folder>
set -uo pipefail
out=${1:?folder}
[[ -f "$out/complete" ]] && exit 0
mkdir -p "$out"
cd "$out" || exit 0
if ! ls libsixel-examples_*.deb >/dev/null 2>&1 || ! ls gdk-pixbuf-tests_*.deb >/dev/null 2>&1; then
  timeout 120 apt-get download libsixel-examples gdk-pixbuf-tests </dev/null >download.log 2>&1 || {
    echo "fetch_fixtures: packages not reachable; fixture tests will skip"
    exit 0
  }
fi
for d in libsixel-examples_*.deb gdk-pixbuf-tests_*.deb; do
  dpkg-deb -x "$d" tree || exit 0
done
ln -sfn tree/usr/share/doc/libsixel-examples/examples/images/pngsuite pngsuite
ln -sfn tree/usr/libexec/installed-tests/gdk-pixbuf/test-images gdk-pixbuf
touch complete
