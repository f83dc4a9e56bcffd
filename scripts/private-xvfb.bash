# The scripts' one way to a display and to the viewer's window on it, sourced by each:
# start_private_xvfb DIR starts an Xvfb of its own on a display number the server picks itself
# (so that parallel runs never collide), keeps its log in DIR and exports DISPLAY;
# stop_private_xvfb ends it. Xvfb writes the number to -displayfd only once it accepts
# connections, so nothing has to poll the server. -noreset keeps it from resetting whenever its
# last client leaves: the scripts' short xdotool queries are often that client, and a viewer
# connecting during such a reset finds no display and ends.

start_private_xvfb() {
    local dir=$1
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
    private_xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        kill -0 "$private_xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! [ -s "$dir/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    DISPLAY=":$(head -n 1 "$dir/display")"
    export DISPLAY
}

stop_private_xvfb() {
    [ -n "${private_xvfb_pid:-}" ] || return 0
    kill "$private_xvfb_pid" 2>/dev/null || true
    wait "$private_xvfb_pid" 2>/dev/null || true
}

# viewer_window PID prints the id of the viewer's window once the same one has shown for half a
# second, or nothing if PID ends or a minute passes first. The SDL 1.2 layer may destroy the first
# window it maps and map another while it sets up drawing, so the first id seen can go stale.
viewer_window() {
    local pid=$1 last="" now=""
    for _ in $(seq 120); do
        kill -0 "$pid" 2>/dev/null || return 0
        now=$(xdotool search --onlyvisible --class sdf-viewer 2>/dev/null | head -n 1) || true
        if [ -n "$now" ] && [ "$now" = "$last" ]; then
            echo "$now"
            return 0
        fi
        last=$now
        sleep 0.5
    done
}
