#!/bin/sh
# The Debian package as a sysop gets it: built from a copy of the source with
# dpkg-buildpackage (dh_strip splits off the debug information, as every
# Debian build does), unpacked into a temporary root, its programs run over
# the installed example configuration as cron runs them, its units checked by
# systemd-analyze, the package by lintian. Exit 77 (skipped) without the
# Debian build tools.
set -eu
src=$1
for tool in dpkg-buildpackage dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null || { echo "$tool not installed (scripts/test installs it): skipped"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zovek-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The source as a release tarball holds it: no build trees, no git, in a
# folder named by the release the changelog gives.
release=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version | sed 's/-[^-]*$//')
tree=$work/zovek-$release
mkdir "$tree"
tar -C "$src" --exclude='./build*' --exclude=./.git --exclude=./obj-* -cf - . | tar -C "$tree" -xf -
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; fail "dpkg-buildpackage"; }
deb=$(ls "$work"/zovek_*.deb)
dpkg -x "$deb" "$work/root"
root=$work/root

for path in usr/bin/zovek usr/bin/zovekhatch usr/bin/zovekclean usr/bin/zovekconv \
            usr/share/man/man1/zovek.1.gz usr/share/man/man5/zovek.cfg.5.gz usr/share/doc/zovek/zovek.cfg.example usr/share/doc/zovek/zovek.cron \
            lib/systemd/system/zovek.service lib/systemd/system/zovek.timer \
            lib/systemd/system/zovekclean.service lib/systemd/system/zovekclean.timer; do
  [ -e "$root/$path" ] || fail "$path not in the package"
done
# The installed paths are filled in: the units and the cron file name /usr/bin.
grep -q '^ExecStart=/usr/bin/zovekclean$' "$root/lib/systemd/system/zovekclean.service" || fail "zovekclean.service path"
grep -q '^PATH=/usr/bin:/bin$' "$root/usr/share/doc/zovek/zovek.cron" || fail "zovek.cron PATH"
! grep -rq '/usr/local\|@CMAKE' "$root/lib/systemd/system" "$root/usr/share/doc/zovek/zovek.cron" || fail "an unfilled path"
# The programs were stripped and still pass their own integrity check.
file "$root/usr/bin/zovek" 2>/dev/null | grep -q 'not stripped' && fail "zovek not stripped"

# The installed example with the sysop's paths, checked and run as cron runs it.
site=$work/site
mkdir -p "$site/fido/in" "$site/fido/out" "$site/fido/netmail" "$site/fido/outbound" \
  "$site/bbs/files/utils" "$site/bbs/files/nodelist"
printf 'Welcome\r\n' > "$site/bbs/logo.txt"
mkdir "$site/fido/lists"
printf 'NODEDIFF  Nodelist differences\r\n' > "$site/fido/lists/FILEBONE.NA"
sed "s| /srv/| $site/|" "$root/usr/share/doc/zovek/zovek.cfg.example" > "$site/zovek.cfg"
mkdir "$site/bin"
printf '#!/bin/sh\nexit 0\n' > "$site/bin/wcfile"
chmod 755 "$site/bin/wcfile"
for mode in check "" amgr; do
  status=0
  (cd "$site" && env -i PATH="$site/bin:/usr/bin:/bin" "$root/usr/bin/zovek" $mode >/dev/null 2>"$work/err") || status=$?
  [ "$status" = 0 ] || { cat "$work/err"; fail "zovek $mode: status $status"; }
  [ ! -s "$work/err" ] || { cat "$work/err"; fail "zovek $mode wrote to standard error"; }
done
for program in zovekhatch zovekclean zovekconv; do
  "$root/usr/bin/$program" --version >/dev/null || fail "$program --version"
done

# The units as systemd reads them (with the programs where this test has them).
if command -v systemd-analyze >/dev/null; then
  mkdir "$work/units"
  crashmail=/usr/bin/crashmail
  [ -x "$crashmail" ] || crashmail=/bin/true
  for unit in zovek.service zovek.timer zovekclean.service zovekclean.timer; do
    sed "s|/usr/bin/zovek|$root/usr/bin/zovek|g; s|/usr/bin/crashmail|$crashmail|" \
      "$root/lib/systemd/system/$unit" > "$work/units/$unit"
  done
  (cd "$work/units" && systemd-analyze verify --man=no ./*.service ./*.timer) || fail "systemd-analyze verify"
else
  echo "systemd-analyze not installed: units not verified"
fi

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  echo "lintian not installed (scripts/test installs it): package not linted"
fi
echo "package $(basename "$deb") built, installed and checked"
