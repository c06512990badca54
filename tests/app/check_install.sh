#!/bin/sh
# `cmake --install` into a temporary prefix puts the program, the command-line
# tool, the launcher, the AppStream metadata and the icon in place, and the
# launcher starts the program with a port (a file path), not a URL; the
# recorder's systemd unit starts the installed tool.
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/ampertrace bin/ampertrace-cli \
    share/applications/io.ampertrace.Ampertrace.desktop \
    share/metainfo/io.ampertrace.Ampertrace.metainfo.xml \
    share/icons/hicolor/scalable/apps/io.ampertrace.Ampertrace.svg \
    lib/systemd/user/ampertrace-record@.service; do
    if [ ! -s "$prefix/$file" ]; then
        echo "missing after install: $file"
        status=1
    fi
done
for program in bin/ampertrace bin/ampertrace-cli; do
    [ -x "$prefix/$program" ] || { echo "not executable: $program"; status=1; }
done
exec_line=$(grep '^Exec=' "$prefix/share/applications/io.ampertrace.Ampertrace.desktop")
if [ "$exec_line" != "Exec=ampertrace %f" ]; then
    echo "launcher: expected \"Exec=ampertrace %f\", found \"$exec_line\""
    status=1
fi
# The recorder's unit starts the installed tool.
unit_exec=$(grep '^ExecStart=' "$prefix/lib/systemd/user/ampertrace-record@.service")
case "$unit_exec" in
"ExecStart=$prefix/bin/ampertrace-cli record /dev/%I "*) ;;
*) echo "recorder unit: unexpected \"$unit_exec\""; status=1 ;;
esac
"$prefix/bin/ampertrace" --version >/dev/null || { echo "installed program does not start"; status=1; }
exit $status
