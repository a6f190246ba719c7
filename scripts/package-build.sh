#!/usr/bin/env bash
# package-build.sh — builds the Debian package (called by `make package` after the interface
# is built) and leaves vantiro_<version>_amd64.deb and its companions in build/package/.
# The release build is kept in build/deb, so a second run only rebuilds what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$root/build/package

[[ -f desktop/interface/dist/index.html ]] ||
  { echo "package: the interface is not built (make interface)" >&2; exit 1; }

# One version: debian/changelog names the package version, which must be the project's.
deb_version=$(dpkg-parsechangelog -S Version)
cmake_version=$(sed -n 's/^project(vantiro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ "$deb_version" != "$cmake_version" ]]; then
  echo "package: debian/changelog says $deb_version, CMakeLists.txt says $cmake_version" >&2
  exit 1
fi

# dpkg-buildpackage writes next to the source folder; the files are moved into build/package.
parent=$(dirname "$root")
rm -f "$parent"/vantiro_"$deb_version"_* "$parent"/vantiro-dbgsym_"$deb_version"_*
DEB_BUILD_OPTIONS="nocheck parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -b -us -uc
mkdir -p "$out"
rm -f "$out"/vantiro*_"$deb_version"_*
mv "$parent"/vantiro_"$deb_version"_* "$out"/
mv "$parent"/vantiro-dbgsym_"$deb_version"_* "$out"/ 2>/dev/null || true
deb=$out/vantiro_${deb_version}_amd64.deb
# No errors allowed; the warnings kept are explained in debian/vantiro.lintian-overrides.
echo "package: lintian"
lintian --fail-on error "$deb"
echo "package: $deb"
