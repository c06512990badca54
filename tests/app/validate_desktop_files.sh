#!/bin/sh
# Validates the launcher and the AppStream metadata with the freedesktop
# tools, when they are installed; says so and counts as skipped otherwise.
set -eu
contrib="$1"
if ! command -v appstreamcli >/dev/null 2>&1; then
    echo "SKIPPED: appstreamcli is not installed (Debian package appstream)"
    exit 0
fi
appstreamcli validate --no-net --explain "$contrib/io.ampertrace.Ampertrace.metainfo.xml"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$contrib/io.ampertrace.Ampertrace.desktop"
else
    echo "desktop-file-validate is not installed: only the metadata was checked"
fi
