# Sourced by scripts/test and scripts/run: a virtual display and a sound server
# of our own, each in a runtime folder made for this run and stopped at exit.
# Nothing here touches the user's real display or sound server.

wq_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wq_runtime=$(mktemp -d /tmp/wqrun-XXXXXX)
chmod 0700 "$wq_runtime"
wq_pids=()

wq_cleanup() {
  # The last started first: a client ends before its display and sound go.
  local i
  for ((i = ${#wq_pids[@]} - 1; i >= 0; i--)); do kill "${wq_pids[i]}" 2>/dev/null || true; done
  for pid in "${wq_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$wq_runtime"
}
trap wq_cleanup EXIT
trap 'exit 130' INT TERM

# ccache: a fresh clone must hit the cache that an earlier clone filled.
export CCACHE_BASEDIR="$wq_root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

wq_start_xvfb() {
  # -displayfd lets the server pick a free display itself, so parallel runs
  # never race for the same number. -noreset: by default the server resets
  # when its last client leaves, and a test connecting in that moment fails.
  local fdfile="$wq_runtime/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fdfile" >"$wq_runtime/xvfb.log" 2>&1 &
  wq_pids+=($!)
  local i n
  for i in $(seq 1 100); do
    n=$(tr -dc '0-9' <"$fdfile" 2>/dev/null || true)
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "${wq_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "could not start Xvfb (see $wq_runtime/xvfb.log)" >&2
  return 1
}

# PulseAudio with a null sink (its monitor records what was played) and a pipe
# source that stands in for the microphone. As root it needs its own runtime
# folder and home.
wq_start_pulse() {
  local dir="$wq_runtime/pulse-home"
  mkdir -p "$dir/runtime/pulse"
  chmod 0700 "$dir" "$dir/runtime"
  HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --disable-shm=yes --log-target=file:"$wq_runtime/pulse.log" \
      -L "module-native-protocol-unix socket=$dir/runtime/pulse/native auth-anonymous=1" \
      -L "module-null-sink sink_name=wq_null rate=8000 channels=1 sink_properties=device.description=WqNullSink" \
      -L "module-pipe-source source_name=wq_mic file=$wq_runtime/mic.pipe format=s16le rate=8000 channels=1" \
      -L "module-default-device-restore" \
      >/dev/null 2>&1 &
  wq_pids+=($!)
  local i
  for i in $(seq 1 100); do
    if [ -S "$dir/runtime/pulse/native" ]; then
      export PULSE_SERVER="unix:$dir/runtime/pulse/native"
      export WQ_MIC_PIPE="$wq_runtime/mic.pipe"
      pactl set-default-sink wq_null >/dev/null 2>&1 || true
      pactl set-default-source wq_mic >/dev/null 2>&1 || true
      return 0
    fi
    kill -0 "${wq_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "could not start PulseAudio (see $wq_runtime/pulse.log)" >&2
  return 1
}

# The settings file of the demo run, from the fleet's list of peers (wqsim
# prints one line per peer, "<role> <tcp|udp> <address>:<port> <name>", then
# "ready"): every server the client uses points at the simulated fleet.
wq_demo_settings() {
  awk '
  function hostport(s) { split(s, a, ":"); host = a[1]; port = a[2] }
  $1 == "relay"        { hostport($3); relay = host; relayPort = port }
  $1 == "relay-online" { hostport($3); onlinePort = port }
  $1 == "dispatch"     { hostport($3); dispatch = host; dispatchPort = port }
  $1 == "cloud-api"    { cloud = $3 }
  $1 == "advert"       { advert = $3 }
  $1 == "alarm"        { hostport($3); alarms[++nalarm] = host; alarmPort = port }
  $1 == "preview"      { hostport($3); preview = host; previewPort = port }
  END {
    if (relay == "" || onlinePort == "" || dispatch == "" || cloud == "") { print "incomplete fleet" > "/dev/stderr"; exit 1 }
    r = "[\"" relay "\"]"; d = "[\"" dispatch "\"]"
    zones = "\"" relay "\""; for (i = 2; i <= 11; i++) zones = zones ", \"" relay "\""
    printf "{\n"
    # The advertising server: a picture at the first start of each day
    # (from the second day on), shown for a few seconds.
    if (advert != "")
      printf "  \"adServer\": \"%s\",\n", advert
    printf "  \"relayPort\": %d, \"panoRelayPort\": %d, \"onlineCheckPort\": %d,\n", relayPort, relayPort, onlinePort
    printf "  \"chinaRelayHosts\": %s, \"chinaFallbacks\": %s,\n", r, r
    printf "  \"overseasRelayHosts\": %s, \"overseasFallbacks\": %s,\n", r, r
    printf "  \"panoRelayHosts\": %s, \"panoFallback\": \"%s\", \"zoneHosts\": [%s],\n", r, relay, zones
    printf "  \"dispatchHost\": \"%s\", \"dispatchPort\": %d,\n", dispatch, dispatchPort
    printf "  \"chinaDispatchFallbacks\": %s, \"overseasDispatchFallbacks\": %s,\n", d, d
    # The three listeners of the alarm server: the alarm server and the
    # two alarm-record servers.
    if (nalarm >= 3)
      printf "  \"alarmServer\": \"%s\", \"alarmRecServer1\": \"%s\", \"alarmRecServer2\": \"%s\", \"alarmPort\": %d,\n", alarms[1], alarms[2], alarms[3], alarmPort
    # The demo device list of the simulated preview server.
    if (preview != "")
      printf "  \"previewServer\": \"%s\", \"previewPort\": %d,\n", preview, previewPort
    # The cloud account server and the keys sim/fleet.json gives it.
    printf "  \"cloudApiBase\": \"http://%s\", \"cloudApiKey\": \"demokey123\", \"cloudPasswordKey\": \"2468135790246813\",\n", cloud
    # No help pages in the fleet: a loopback address where nothing
    # listens, so the help page fails at once instead of leaving the machine.
    printf "  \"helpPageBase\": \"http://127.0.0.1:9\"\n"
    printf "}\n"
  }' "$1"
}
