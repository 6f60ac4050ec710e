#!/usr/bin/env bash
# Fetches Debian's source of the installed Pillow (python3-pil) for the test pillow_eps_tests,
# which runs Pillow's own EPS tests against our plugin; none of it enters the repository.
# It is unpacked whole into $RUDUZU_PILLOW_SOURCE (default /var/cache/ruduzu-ci/pillow),
# beside a file VERSION naming the source version; a cache of that version is kept as it is.
# Adds the deb-src entries $entry beside the system's own entries, untouched.
# A failed fetch is retried once; then, with RUDUZU_REQUIRE_PILLOW_SOURCE=1 (set by
# scripts/test.sh), it fails, otherwise it warns and the test skips.
set -euo pipefail
cache=${RUDUZU_PILLOW_SOURCE:-/var/cache/ruduzu-ci/pillow}
entry=/etc/apt/sources.list.d/ruduzu-deb-src.sources

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

fail() {
  if [ "${RUDUZU_REQUIRE_PILLOW_SOURCE:-0}" = 1 ]; then
    echo "error: Pillow's source: $*" >&2
    exit 1
  fi
  echo "warning: Pillow's source: $*; pillow_eps_tests will skip" >&2
  exit 0
}

version=$(dpkg-query -W -f='${source:Version}' python3-pil 2>/dev/null) ||
  fail "python3-pil is not installed"
if [ -f "$cache/VERSION" ] && [ "$(cat "$cache/VERSION")" = "$version" ] &&
   [ -f "$cache/Tests/test_file_eps.py" ]; then
  exit 0
fi

# The suites the system's own entries name, so that the installed version is among them.
sources='Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
if [ "$(cat "$entry" 2>/dev/null)" != "$sources" ]; then
  echo "$sources" | "${sudo[@]}" tee "$entry" >/dev/null
fi

# Into a fresh folder beside the cache, moved into place whole once unpacked.
parent=$(dirname "$cache")
"${sudo[@]}" mkdir -p "$parent"
work=$("${sudo[@]}" mktemp -d "$parent/.pillow-fetch.XXXXXX")
trap '"${sudo[@]}" rm -rf "$work"' EXIT
"${sudo[@]}" chown _apt "$work" 2>/dev/null || true  # apt downloads as _apt where it can
fetched=0
for attempt in 1 2; do
  if "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq &&
     (cd "$work" && "${sudo[@]}" apt-get source -qq "pillow=$version" >/dev/null); then
    fetched=1
    break
  fi
  echo "warning: fetching Pillow's source failed (attempt $attempt of 2)" >&2
  [ "$attempt" = 2 ] || sleep 10
done
[ "$fetched" = 1 ] || fail "apt-get source pillow=$version failed twice"
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'pillow-*' | head -n 1)
[ -n "$unpacked" ] && [ -f "$unpacked/Tests/test_file_eps.py" ] ||
  fail "the source of pillow=$version has no Tests/test_file_eps.py"
echo "$version" | "${sudo[@]}" tee "$unpacked/VERSION" >/dev/null
"${sudo[@]}" rm -rf "$cache"
"${sudo[@]}" mv "$unpacked" "$cache"
echo "Pillow's source $version is in $cache"
