#!/usr/bin/env bash
# Builds the Debian package ashfx_<version>_<arch>.deb: what `cmake --install` puts below /usr,
# with the manual pages compressed, the copyright file and the changelog, dependencies from
# dpkg-shlibdeps plus DevIL (loaded at run time, so no tool finds it), and checks it with lintian.
#
# Usage: scripts/deb.sh [--build-dir DIR] [--out DIR] [--no-lintian]
#   --build-dir DIR  package an existing build tree instead of making build-deb/ (the
#                    installed program finds its data beside itself, so any build will do)
#   --out DIR        where the .deb goes (default: the top of the tree)
#   --no-lintian     skip the lintian check
# Prints the package's path as its last line. Exits non-zero when lintian reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build="" out=$top lint=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(realpath "$2"); shift 2 ;;
    --out) mkdir -p "$2"; out=$(realpath "$2"); shift 2 ;;
    --no-lintian) lint=0; shift ;;
    *) echo "usage: scripts/deb.sh [--build-dir DIR] [--out DIR] [--no-lintian]" >&2; exit 2 ;;
  esac
done
scripts/deps.sh deb

changelog=packaging/deb/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
# Reproducible: every file carries the changelog's date.
export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)

if [ -z "$build" ]; then
  build=$top/build-deb
  # Debian's compiler flags, hardening included, as debhelper's cmake build would use them.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,--as-needed"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
        -DASHFX_TESTS=OFF -DASHFX_BENCH=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  cmake --build "$build" -j4 >"$build.build.log" 2>&1 || { tail -40 "$build.build.log"; exit 1; }
fi
project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ "$project" != "$upstream" ]; then
  echo "deb.sh: the changelog's version $version does not match the project's $project" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ashfx-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps expects a source tree's debian/ with the package's files in debian/<name>.
stage=$work/debian/ashfx
# The default component is everything a plain `cmake --install` installs; naming it keeps the
# build tree's install_manifest.txt (a user's uninstall list) as it was.
DESTDIR=$stage cmake --install "$build" --prefix /usr --component Unspecified >/dev/null
mkdir -p "$stage/DEBIAN" "$stage/usr/share/doc/ashfx"
cp packaging/deb/copyright "$stage/usr/share/doc/ashfx/copyright"
gzip -9n -c "$changelog" >"$stage/usr/share/doc/ashfx/changelog.Debian.gz"
find "$stage/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +

# Permissions as Debian wants them; programs stripped (the build keeps the debug symbols).
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
programs=()
while IFS= read -r f; do
  if file -b "$f" | grep -q '^ELF'; then
    chmod 0755 "$f"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
    programs+=("$f")
  fi
done < <(find "$stage/usr" -type f)

printf 'Source: ashfx\n\nPackage: ashfx\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]/#/-e}" | sed -n 's/^shlibs:Depends=//p')
depends="$shlibs, libdevil1c2"
size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
control=$(<packaging/deb/control.in)
control=${control//@VERSION@/$version}
control=${control//@ARCH@/$arch}
control=${control//@SIZE@/$size}
control=${control//@DEPENDS@/$depends}
printf '%s\n' "$control" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/ashfx_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
if [ "$lint" = 1 ]; then
  echo "== lintian $deb"
  # Errors fail the build; the warnings that remain are explained in the README.
  lintian --fail-on error --display-info "$deb" || { echo "deb.sh: lintian found errors" >&2; exit 1; }
fi
echo "$deb"
