#!/usr/bin/env bash
# Installs every Debian package this project needs to build, test and run.
# Idempotent and non-interactive; prints nothing when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # independent DBF/NTX reader for cross-checks, SQLite for the storage benchmark
  libdbd-xbase-perl libsqlite3-dev
  # PDF read-back of printed tickets and reports
  poppler-utils
  # a private bus with a mock of the system's time service for the date setting tests
  dbus-daemon python3-dbusmock
  # a private print spooler with a PDF queue for the printing tests
  cups printer-driver-cups-pdf
  # libraries of the program
  libpq-dev postgresql libsodium-dev qt6-base-dev qt6-multimedia-dev libqt6svg6 qt6-svg-dev
  # the print spooler's client library; metafiles (WMF, EMF) to SVG for tickets
  libcups2-dev libwmf-dev libemf2svg-dev
  # Thai translations of Qt's own dialogs: lrelease at build time, Qt's shipped catalogues
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  # Thai fonts and a display server for window tests
  fonts-thai-tlwg fontconfig xvfb xauth
  # the Debian package: icons drawn from the SVG, cpack's dependency list (dpkg-shlibdeps)
  # and ELF detection, and the tools its test checks it with
  librsvg2-bin dpkg-dev file lintian desktop-file-utils man-db systemd
  # kelvo-admin's messages: msgfmt/xgettext at build time, the Thai locale its tests run under
  gettext locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# kelvo-admin speaks Thai under LANG=th_TH.UTF-8, and its tests run it so: gettext honours a
# language only for a locale the system has generated.
if ! locale -a 2>/dev/null | grep -qix 'th_TH\.utf-\?8'; then
  echo "bootstrap: generating the locale th_TH.UTF-8"
  if [ -f /etc/locale.gen ] && grep -q '^# *th_TH.UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *th_TH.UTF-8/th_TH.UTF-8/' /etc/locale.gen
    $SUDO locale-gen >/dev/null
  else
    $SUDO localedef -i th_TH -f UTF-8 th_TH.UTF-8
  fi
fi
