#!/bin/sh
# Dependencies point inward: every folder's files include only headers of
# the folders it may use. Includes name their folder from the source root,
# so the folder is the include's first path segment (two for platform/).
# Exits non-zero and names every include that reaches outward.
set -u
root="${1:?usage: check_includes.sh SOURCE_ROOT}"
cd "$root" || exit 2
status=0

# check WHAT ALLOWED...: the files WHAT (a folder, or files named by a
# pattern) may include only from the ALLOWED folders.
check() {
    what="$1"
    shift
    files=$(find $what -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
    [ -n "$files" ] || return 0
    awk -v allowed="$*" -v what="$what" '
        BEGIN { n = split(allowed, list, " "); for (i = 1; i <= n; ++i) ok[list[i]] = 1 }
        /^#include "/ {
            header = $0
            sub(/^#include "/, "", header)
            sub(/".*$/, "", header)
            split(header, parts, "/")
            folder = parts[1] == "platform" ? parts[1] "/" parts[2] : parts[1]
            if (!(folder in ok)) {
                printf "%s:%d: includes %s, outside what %s may use (%s)\n", FILENAME, FNR, header, what, allowed
                bad = 1
            }
        }
        END { exit bad }' $files || echo x >> "$tmp"
}

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# The toolkit-free core, bottom up.
check decoder decoder
check meter meter decoder
check log log decoder
check journal journal log decoder
check publish publish journal log decoder platform/wake
check recording recording alarm journal publish log decoder platform/wake
check simulator simulator decoder log
check "chart/chart_math.h chart/chart_math.cpp chart/chart_geometry.h" chart log decoder
# The serial layer implements the port's interface, which it holds: it
# includes nothing of the link above it.
check platform/serial platform/serial decoder
# The link reads through that interface, downward.
check link link platform/serial platform/winreg platform/widgets decoder log
# The toolkit-free parts of folders that also hold windows: the files whose
# names do not say window, view, painter, widget, dialog or notification.
core_of() {
    ls "$1"/*.h "$1"/*.cpp 2>/dev/null |
        grep -v -e _window -e _view -e _painter -e _widget -e _dialog -e notification | tr '\n' ' '
}
history_core=$(core_of history)
[ -n "$history_core" ] && check "$history_core" history journal alarm log decoder
alarm_core=$(core_of alarm)
[ -n "$alarm_core" ] && check "$alarm_core" alarm log decoder
# The alarms' windows show them on the meter panel and the data grid.
alarm_windows=$(ls alarm/*.h alarm/*.cpp 2>/dev/null |
    grep -e _window -e _view -e _painter -e _widget -e _dialog -e notification | tr '\n' ' ')
[ -n "$alarm_windows" ] && check "$alarm_windows" alarm log decoder panel platform/grid

# Nothing below the programs includes them; the recorder only the tool does.
for folder in decoder meter log journal publish recording simulator chart link platform registry \
    panel datalog graph history alarm; do
    [ -d "$folder" ] || continue
    grep -rn --include='*.h' --include='*.cpp' -E '^#include "(app|cli|recorder)/' "$folder" &&
        echo x >> "$tmp"
done

if [ -s "$tmp" ]; then
    exit 1
fi
echo "every include points inward"
