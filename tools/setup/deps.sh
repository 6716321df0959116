#!/usr/bin/env bash
# Installs the Debian packages the toolkit needs to build, run and test, when any are missing.
# The packages are checked by the names that really get installed (a name that another package
# only provides, such as libqt6serialport6-dev, never shows as installed), so once everything is
# in place this script touches neither apt nor the network and needs no root.
set -euo pipefail
PKGS=(build-essential cmake pkg-config
      qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev libssl3
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      python-matplotlib-data qpdf poppler-utils libxml2-utils locales gpsbabel python3
      libjs-leaflet chromium nodejs)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One test run uses a decimal-comma locale to prove that files never depend on it. Generating it
# needs no network; nothing runs when it is there already.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
