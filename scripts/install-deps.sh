#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need (with --app: only what
# building and running the application needs).
# Idempotent: when every package is present it only runs dpkg-query and exits.
set -euo pipefail

# What ./run.sh needs to build and start the application.
app_packages=(
  # build
  cmake ninja-build ccache g++ pkg-config python3 nodejs
  # Qt and libraries
  qt6-base-dev qt6-declarative-dev qt6-tools-dev-tools qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  # Qt Quick's file dialog lists folders with it
  qml6-module-qt-labs-folderlistmodel
  # the desktop's own file dialog behind Qt Quick's: GTK's where the desktop is GTK-based, the desktop
  # portal's where the portal platform theme is chosen (sandboxes, QT_QPA_PLATFORMTHEME=xdgdesktopportal)
  qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme
  # Qt's own translations (the toolkit's standard labels in the interface language)
  qt6-translations-l10n
  qt6-multimedia-dev libpulse-dev qml6-module-qtmultimedia qt6-speech-dev qt6-speech-flite-plugin qtkeychain-qt6-dev
  # read-aloud: speech-dispatcher with espeak-ng first (Qt 6.4's flite plug-in ends utterances early)
  qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  qcoro-qt6-dev libsqlite3-dev libquazip1-qt6-dev qt6-httpserver-dev libmpv-dev nlohmann-json3-dev
  # plural rules of the message tables
  libicu-dev
  # SHA-256 of the model files in a shared model root
  libssl-dev
  libgl-dev
  # the interface's scripts (Arabic, Chinese, ...)
  fonts-noto-cjk fonts-noto-core
  # the traditional-Chinese conversion table is made from OpenCC's dictionaries; TLS roots
  opencc libopencc-data ca-certificates openssl
)

# What only the tests, the benchmarks and the Win32 host's smoke tests need (./test.sh, ./bench.sh).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils imagemagick gnome-keyring dbus-daemon dbus-bin libsecret-1-0
  pulseaudio pulseaudio-utils espeak-ng sox ffmpeg
  # the Win32 host: cross compiler, wine for its smoke tests (loader at /usr/lib/wine/wine64), wrestool
  g++-mingw-w64-x86-64-posix wine64 icoutils
)

# `--app`: only the application's packages.
packages=("${app_packages[@]}")
if [[ "${1:-}" != "--app" ]]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# Debian's nodejs lacks npm, which ships as its own package; other builds of nodejs bundle it.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
