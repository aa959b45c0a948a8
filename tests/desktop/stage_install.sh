#!/bin/sh
# Installs a build as a packager stages it: prefix /usr, under DESTDIR <stage>.
# What an earlier run staged goes first, so the stage holds this install alone.
# Usage: stage_install.sh <cmake> <build> <stage>
set -eu
rm -rf "$3"
DESTDIR=$3 "$1" --install "$2" --prefix /usr
