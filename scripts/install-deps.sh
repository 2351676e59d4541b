#!/usr/bin/env bash
# Installs the Debian packages Cinodex needs to build, run and test, only those not installed yet.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config libsqlite3-dev qt6-base-dev qt6-multimedia-dev dpkg-dev
    # build: zip reading for the companion's collection-file import
    libzip-dev
    # build: deflating the zipped collection files the companion exports
    zlib1g-dev
    # build: the character set detector that names the encoding of an imported text file
    libuchardet-dev
    # build: ICU's Russian collation, the catalogue's title order
    libicu-dev
    # run: video decoding through GStreamer, a font with Cyrillic glyphs
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav fonts-dejavu-core
    # run: Arial's metrics for the windows' small system face, so their texts fit their controls
    fonts-liberation2
    # tests: a virtual X server for the window renders, desktop file and metainfo checks
    xvfb xauth desktop-file-utils appstream
    # end-to-end tests: real input (xdotool), key map and window queries, reading the catalogue
    xdotool x11-xserver-utils x11-utils sqlite3
    # fuzzing: clang with libFuzzer and the sanitizers' runtimes
    clang libclang-rt-14-dev
    # engine tests: a catalogue on a FUSE folder (skipped where /dev/fuse is not usable)
    bindfs fuse3
    # web page export tests: the exported site opened in headless Chromium through selenium
    chromium chromium-driver python3-selenium
    # CSV export tests: the exported file opened by LibreOffice Calc itself (headless), to show
    # that no cell becomes a formula
    libreoffice-calc-nogui
    # collection export tests: the exported .tc opened by Tellico itself (headless, driven over
    # D-Bus with gdbus from libglib2.0-bin), which must find every film, genre, plot and cover
    tellico libglib2.0-bin
    # web page tests: the printed page's text
    poppler-utils
    # end-to-end tests: a private D-Bus session with the accessibility bus, read as a screen
    # reader reads it (Debian's python3 with pyatspi)
    dbus dbus-bin dbus-daemon at-spi2-core python3-pyatspi
    # end-to-end tests: what the screen reader Orca says, with a window manager (without one no
    # window gets the focus), speech-dispatcher speaking through espeak-ng into libao's null
    # output (no sound card), dbus-x11 for Orca's session, ImageMagick for failure screenshots
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libao4 openbox dbus-x11 imagemagick
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# web page tests: npm fetches axe-core, the accessibility checker run inside the page. Any npm
# will do (a machine may have one with its own Node.js, which Debian's package would conflict with).
if ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
