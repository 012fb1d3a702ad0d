#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private virtual X server, then stops the server.
#   tools/with-virtual-display.sh <command> [args...]
# JUCE 7 looks up window-manager atoms (WM_PROTOCOLS, WM_STATE, ...) without creating them and aborts
# with BadAtom where no window manager ever ran, so every such name is interned on the root window
# first; -noreset keeps them when that client disconnects.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [args...]" >&2
    exit 2
fi
for tool in Xvfb xprop; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
cleanup() {
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number far from the usual ones, so that a server someone starts by hand on :0 or :1
# and parallel runs of this script never meet; -displayfd says when the server is ready.
mkfifo "$work/ready"
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    number=$((200 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -displayfd 3 -noreset -nolisten tcp -screen 0 2560x1600x24 3>"$work/ready" 2>"$work/xvfb.log" &
    server=$!
    if read -r -t 20 ready <"$work/ready" && [ "$ready" = "$number" ]; then
        break
    fi
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
done
if [ -z "${server:-}" ]; then
    echo "$0: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
fi
export DISPLAY=":$number"

atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_WM_PING _NET_WM_USER_TIME _NET_ACTIVE_WINDOW _NET_WM_PID _NET_WM_NAME _NET_WM_ICON_NAME
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_WINDOW_TYPE_DIALOG
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR
    _NET_WM_STATE_ABOVE _NET_WM_STATE_MAXIMIZED_HORZ _NET_WM_STATE_MAXIMIZED_VERT
    _NET_FRAME_EXTENTS _NET_WORKAREA _NET_SUPPORTED _NET_WM_ALLOWED_ACTIONS
    _NET_WM_ACTION_MOVE _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_MAXIMIZE_HORZ
    _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN
    _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
    _XEMBED _XEMBED_INFO UTF8_STRING CLIPBOARD TARGETS
    XdndAware XdndEnter XdndLeave XdndPosition XdndStatus XdndDrop XdndFinished XdndSelection
    XdndTypeList XdndActionList XdndActionCopy XdndActionMove XdndActionLink XdndActionAsk
    XdndActionPrivate XdndActionDescription
)
for atom in "${atoms[@]}"; do
    xprop -root -f "$atom" 8s -set "$atom" interned
    xprop -root -remove "$atom"
done

set +e
"$@"
status=$?
set -e
exit "$status"
