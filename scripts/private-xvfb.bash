# The scripts' one way to a display, sourced by each: start_private_xvfb DIR starts an Xvfb of
# its own on a display number the server picks itself (so that parallel runs never collide),
# keeps its log in DIR and exports DISPLAY; stop_private_xvfb ends it. Xvfb writes the number
# to -displayfd only once it accepts connections, so nothing has to poll the server.

start_private_xvfb() {
    local dir=$1
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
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
