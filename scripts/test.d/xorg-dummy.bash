# Sourced by a stage that needs two monitors: Xorg with the dummy driver (root, no VT, no input
# devices) on a display number it picks itself, with two 1920x1080 outputs side by side. Wine reads
# the layout once, when a prefix first meets the display, and keeps it in the prefix for good: lay
# the outputs out before that prefix's first process.

# start_two_monitors FOLDER: starts the server with its config and log in FOLDER, sets the layout,
# exports DISPLAY and sets xorg_pid (the caller ends the server by it). Messages on stderr.
start_two_monitors() {
  local folder=$1 display=
  for tool in Xorg xrandr; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps)" >&2; return 1; }
  done
  mkdir -p "$folder" || return 1
  cat >"$folder/dummy.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy0"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "mon0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen0"
  Device "dummy0"
  Monitor "mon0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
    Modes "1920x1080"
  EndSubSection
EndSection
EOF
  # -configdir: no snippet of the machine's own xorg.conf.d comes in.
  Xorg -displayfd 3 -config "$folder/dummy.conf" -configdir "$folder" -noreset -nolisten tcp \
    -novtswitch -sharevts vt7 -logfile "$folder/xorg.log" 3>"$folder/display" >"$folder/stdout" 2>&1 &
  xorg_pid=$!
  # The number is written once the server accepts connections.
  for _ in $(seq 200); do
    display=$(cat "$folder/display")
    [[ -n "$display" ]] && break
    kill -0 "$xorg_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$display" ]]; then
    echo "Xorg did not start; the end of its log:" >&2
    tail -n 20 "$folder/xorg.log" >&2
    return 1
  fi
  export DISPLAY=":$display"
  xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 || return 1
  [[ "$(xrandr --listmonitors | head -n 1)" == "Monitors: 2" ]] || {
    echo "the outputs are not laid out:" >&2
    xrandr --listmonitors >&2
    return 1
  }
}
