#!/usr/bin/env bash
# Installs the Debian packages that are missing, when any are: `deps.sh run` what building and
# running the toolkit needs, `deps.sh test` that and the test tools (GoogleTest, Google Benchmark
# and the real readers the tests check outputs with).
# The packages are checked by the names that really get installed (a name that another package
# only provides, such as libqt6serialport6-dev, never shows as installed), so once everything is
# in place this script touches neither apt nor the network and needs no root.
set -euo pipefail
set_name=${1:-run}
RUN_PKGS=(build-essential cmake pkg-config
          qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev libssl3
          libxml2-dev python-matplotlib-data libjs-leaflet)
# libxml2-dev: the HTML reader of the update service's change page;
# python-matplotlib-data: the PDF core font metrics; libjs-leaflet: the survey map page.
TEST_PKGS=(libgtest-dev libgmock-dev googletest libbenchmark-dev
           qpdf poppler-utils libxml2-utils locales gpsbabel python3 chromium nodejs
           desktop-file-utils shared-mime-info xvfb openbox x11-utils)
# xvfb, openbox, x11-utils: a desktop in memory whose window manager frames the windows, for the
# window placement test.
case "$set_name" in
  run)  PKGS=("${RUN_PKGS[@]}") ;;
  test) PKGS=("${RUN_PKGS[@]}" "${TEST_PKGS[@]}") ;;
  *)    echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$set_name" = test ] || exit 0
# One test run uses a decimal-comma locale to prove that files never depend on it. Generating it
# needs no network; nothing runs when it is there already.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
