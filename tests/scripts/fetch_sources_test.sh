#!/usr/bin/env bash
# scripts/fetch_sources.sh against a stand-in archive (apt-get and dpkg-source replaced on
# PATH): the pinned source is taken and checked; when the archive has replaced it by a newer
# Debian revision of the same upstream release, that one is taken, its upstream tarball
# checked against the pin; another upstream release, or a file that does not match, is
# refused with nothing unpacked.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A tree of one pinned package, fakelib 1.0-1, whose checksums are those of the files the
# stand-in archive serves.
mkdir -p "$work/tree/scripts" "$work/tree/cmake" "$work/bin" "$work/files"
sed '/^sources=(/,/^)/c\sources=(\n  "fakelib 1.0-1 fakelib-1.0 probe.c"\n)' "$root/scripts/fetch_sources.sh" \
  >"$work/tree/scripts/fetch_sources.sh"
grep -q '"fakelib 1.0-1 fakelib-1.0 probe.c"' "$work/tree/scripts/fetch_sources.sh" ||
  { echo "FAIL: the script's list of sources was not found"; exit 1; }
echo "upstream 1.0" >"$work/files/fakelib_1.0.orig.tar.gz"
echo "upstream 1.1" >"$work/files/fakelib_1.1.orig.tar.gz"
for revision in 1.0-1 1.0-2 1.1-1; do
  echo "dsc $revision" >"$work/files/fakelib_$revision.dsc"
  echo "debian $revision" >"$work/files/fakelib_$revision.debian.tar.xz"
done
(cd "$work/files" && sha256sum fakelib_1.0-1.dsc fakelib_1.0.orig.tar.gz fakelib_1.0-1.debian.tar.xz) \
  >"$work/tree/cmake/fakelib-1.0-1.sha256"

# The archive holds the revision in $ARCHIVE (none: nothing); a request for another version
# fails as apt-get's does.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
want=${*: -1}
[[ $want == *=* && ${want#*=} != "$ARCHIVE" ]] && { echo "E: Can not find version '${want#*=}' of package 'fakelib'" >&2; exit 100; }
[[ -z $ARCHIVE ]] && { echo "E: Unable to find a source package for fakelib" >&2; exit 100; }
cp "$FILES/fakelib_$ARCHIVE.dsc" "$FILES/fakelib_$ARCHIVE.debian.tar.xz" "$FILES/fakelib_${ARCHIVE%-*}.orig.tar.gz" .
[[ -n ${TAMPER:-} ]] && echo tampered >>"fakelib_${ARCHIVE%-*}.orig.tar.gz"
exit 0
STUB
cat >"$work/bin/dpkg-source" <<'STUB'
#!/usr/bin/env bash
mkdir -p "${*: -1}" && touch "${*: -1}/probe.c" && echo "${*: -2:1}" >"${*: -1}/from"
STUB
chmod +x "$work/bin/apt-get" "$work/bin/dpkg-source"

# <case> <archive's revision> <tamper: 1 or empty> <expected .dsc, or "refused"> <text the
# messages must hold>
run() {
  local name=$1 archive=$2 tamper=$3 expected=$4 says=$5
  local out="$work/out-$name"
  rm -rf "$out"
  ARCHIVE=$archive TAMPER=$tamper FILES="$work/files" PATH="$work/bin:$PATH" \
    bash "$work/tree/scripts/fetch_sources.sh" "$out" >"$work/log-$name" 2>&1
  local code=$?
  if [[ $expected == refused ]]; then
    [[ $code -ne 0 ]] || fail "$name: taken, not refused"
    [[ ! -e $out/fakelib-1.0 ]] || fail "$name: a source was unpacked though refused"
  else
    [[ $code -eq 0 ]] || fail "$name: exit code $code"
    [[ $(cat "$out/fakelib-1.0/from" 2>/dev/null) == "$expected" ]] ||
      fail "$name: unpacked $(cat "$out/fakelib-1.0/from" 2>/dev/null), not $expected"
  fi
  grep -q -- "$says" "$work/log-$name" || fail "$name: the messages do not say '$says'"
  [[ $failed -eq 0 ]] || sed 's/^/    /' "$work/log-$name"
}
run pinned 1.0-1 "" fakelib_1.0-1.dsc "fakelib-1.0"
run newer-revision 1.0-2 "" fakelib_1.0-2.dsc "took 1.0-2"
run newer-upstream 1.1-1 "" refused "update the pin"
run gone "" "" refused "failed"
run pinned-tampered 1.0-1 1 refused "do not match"
run newer-revision-tampered 1.0-2 1 refused "do not match"
[[ $failed -eq 0 ]] && echo "fetch_sources: 6 cases passed"
exit $failed
