#!/usr/bin/env bash
# Unpacks a built pesagem package into a scratch root (dpkg -x) and runs the installed program:
# its --version, then a real start on a throw-away private database that closes by itself.
# Usage: scripts/test-package.sh build-package/pesagem_<version>_amd64.deb
set -euo pipefail
deb=$1
root=$(mktemp -d /tmp/pesagem-pacote.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

fail() { echo "test-package: $*" >&2; exit 1; }

for f in usr/bin/pesagem usr/bin/pesagem-balanca usr/lib/pesagem/libcarcacapesagem.so usr/share/pesagem/install.sql \
         usr/share/pesagem/demo.sql usr/share/applications/pesagem.desktop \
         usr/share/icons/hicolor/scalable/apps/pesagem.svg usr/share/man/man1/pesagem.1.gz; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
readelf -d "$root/usr/bin/pesagem" | grep -q 'R.*PATH.*\$ORIGIN/../lib/pesagem' || fail "pesagem has no RPATH to its module"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6sql6 libqt6sql6-psql libqt6network6 libqt6serialport6 postgresql; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

version=$(grep -oP 'project\(CarcacaPesagem VERSION \K[0-9.]+' CMakeLists.txt)
out=$("$root/usr/bin/pesagem" --version)
[ "$out" = "pesagem $version" ] || fail "--version printed '$out', expected 'pesagem $version'"
out=$("$root/usr/bin/pesagem-balanca" --version)
[ "$out" = "pesagem-balanca $version" ] || fail "pesagem-balanca --version printed '$out'"
grep -q "Version $version" README.md || fail "the README does not carry version $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version differs from $version"

# A real start from the unpacked tree, as an ordinary user (as root: the postgres system user):
# the SQL comes from its share folder, the module from its lib folder, and the private database
# goes under ~/.local/share/pesagem of a throw-away home.
chmod 0755 "$root"
home=$root/casa
mkdir -m 0755 "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$home"
  as_user=(setpriv --reuid=postgres --regid=postgres --init-groups --)
fi
set +e
env -u PESAGEM_DATABASE_DIR -u PESAGEM_MODULE_DIR -u PESAGEM_DATA_DIR -u PESAGEM_DB -u XDG_DATA_HOME \
  HOME="$home" QT_QPA_PLATFORM=offscreen PESAGEM_CLOSE_AFTER_MS=3000 \
  timeout 180 "${as_user[@]}" "$root/usr/bin/pesagem" --modeless 2>"$root/erro.txt"
rc=$?
set -e
[ $rc -eq 0 ] || fail "the installed pesagem exited with $rc: $(cat "$root/erro.txt")"
[ -f "$home/.local/share/pesagem/PG_VERSION" ] || [ -n "$(ls -A "$home/.local/share/pesagem" 2>/dev/null)" ] ||
  fail "no private database was made under ~/.local/share/pesagem"
echo "test-package: ok ($deb)"
