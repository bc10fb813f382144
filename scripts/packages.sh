#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the packages a user receives, each from a Release build of its own,
# installing what is missing first:
#
#   bash scripts/packages.sh linux     # build-packages/packages/: libqor-json1, libqorj1, libqor-json-dev
#                                      # and qor-json-tools .deb files, qor_json-VERSION-Linux.tar.gz
#   bash scripts/packages.sh arm64     # build-packages-arm64/packages/qor_json-VERSION-Linux-aarch64.tar.gz,
#                                      # cross-built for 64-bit ARM Linux
#   bash scripts/packages.sh windows   # build-packages-windows/packages/qor_json-VERSION-win64.zip
#   bash scripts/packages.sh lint      # the Linux packages, then lintian's verdict on them
#
# QOR_PACKAGE_CONTACT="Name <address>" sets the Debian packages' Maintainer.
# The last line printed is the directory that holds the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
case "$kind" in
  linux | lint) build=build-packages ;;
  arm64) build=build-packages-arm64 ;;
  windows) build=build-packages-windows ;;
  *)
    echo "usage: bash scripts/packages.sh linux|arm64|windows|lint" >&2
    exit 2
    ;;
esac
case "$kind" in
  linux) bash scripts/install-deps.sh packages ;;
  arm64) bash scripts/install-deps.sh aarch64 ;;
  *) bash scripts/install-deps.sh "$kind" ;;
esac

# A fresh configuration each time: a value cached by an earlier run (an
# install directory whose default has changed since, say) never reaches a
# package.
options=(--fresh -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_TOOLS=ON)
if [ "$kind" = windows ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
elif [ "$kind" = arm64 ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_INSTALL_PREFIX=/usr -DQOR_BUILD_STATIC=ON)
else
  # /usr as the prefix gives Debian's multiarch library directory.
  options+=(-DCMAKE_INSTALL_PREFIX=/usr -DQOR_BUILD_STATIC=ON)
  [ -z "${QOR_PACKAGE_CONTACT:-}" ] || options+=("-DQOR_PACKAGE_CONTACT=$QOR_PACKAGE_CONTACT")
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j 2 >/dev/null

# Only what this run makes is left in the directory.
rm -rf "$build/packages"
if ! (cd "$build" && cpack) >"$build/cpack.log" 2>&1; then
  cat "$build/cpack.log" >&2
  echo "packages: cpack failed" >&2
  exit 1
fi

if [ "$kind" = lint ]; then
  # Tags left aside, and why:
  #   no-changelog                the project keeps no Debian changelog
  #   maintscript-calls-ldconfig  CPack's own postinst and postrm, beside the package's ldconfig trigger
  #   no-manual-page              qor-json --help is the command's manual
  suppressed=no-changelog,maintscript-calls-ldconfig,no-manual-page
  if [[ "${QOR_PACKAGE_CONTACT:-}" != *"<"*"@"*">"* ]]; then
    echo "lint: no maintainer address (QOR_PACKAGE_CONTACT=\"Name <address>\"): malformed-contact left aside"
    suppressed+=,malformed-contact
  fi
  lintian --fail-on error,warning --suppress-tags "$suppressed" "$build"/packages/*.deb
  echo "lint: lintian finds nothing beyond the tags left aside"
fi
ls "$build/packages" | grep -E '\.(deb|tar\.gz|zip)$'
echo "$build/packages"
