# Sourced by scripts/test and scripts/run: a virtual display, a sound server
# and a session bus with a Secret Service of our own, each in a runtime folder
# made for this run and stopped at exit. Nothing here touches the user's real
# display, sound server or keyring.

wq_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wq_runtime=$(mktemp -d /tmp/wqrun-XXXXXX)
chmod 0700 "$wq_runtime"
wq_pids=()

# Ends one process we started: asked first (SIGTERM), then, should it still
# run after 10 s, killed.
wq_stop() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

wq_cleanup() {
  # The last started first, each one gone before the next is asked: a client
  # ends before its display, sound server and peers go (a display that went
  # while the client was still ending took it down with "the display's
  # connection broke").
  local i
  for ((i = ${#wq_pids[@]} - 1; i >= 0; i--)); do wq_stop "${wq_pids[i]}"; done
  rm -rf "$wq_runtime"
}
trap wq_cleanup EXIT
trap 'exit 130' INT TERM

# The display, sound server, session bus and the demo's fleet start in
# sessions of their own (setsid, which in a script's background job runs the
# program itself, so $! is its process): Ctrl+C in the terminal goes to the
# terminal's whole process group, and a display ending on it at the same
# moment as the client took the client down mid-way. They end through
# wq_cleanup, after the client.

# ccache: a fresh clone must hit the cache that an earlier clone filled.
export CCACHE_BASEDIR="$wq_root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# wq_configure BUILD CMAKE-ARGS...: configures a tree that is new or was
# configured with other arguments, and leaves a configured one alone: its
# build runs cmake again by itself when a CMakeLists.txt changed or a source
# file came or went.
wq_configure() {
  local build=$1 want
  shift
  want=$(printf '%s\n' "$@")
  if [ -f "$build/build.ninja" ] && [ "$(cat "$build/wq-configured" 2>/dev/null)" = "$want" ]; then
    return 0
  fi
  local fresh=()
  # Other arguments (another compiler among them): start from an empty cache.
  if [ -f "$build/CMakeCache.txt" ]; then
    fresh=(--fresh)
    echo "configuring the tree in $build again, from an empty cache: it was configured with other arguments"
  else
    echo "configuring a new tree in $build"
  fi
  cmake "${fresh[@]}" -S "$wq_root" -B "$build" -G Ninja "$@" >/dev/null || return 1
  printf '%s\n' "$want" >"$build/wq-configured"
}

# wq_build BUILD JOBS [TARGET...]: builds the tree (or the targets), first
# saying how much there is to build.
wq_build() {
  local build=$1 jobs=$2 steps
  shift 2
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  if [ -f "$build/.ninja_log" ]; then
    echo "building in $build, $jobs at a time: what changed since its last build"
  else
    # Nothing built yet: every step of the targets is to run. (ninja's dry
    # run cannot count them: with the tree's globbed source lists it stops
    # after pretending to make its build file again.)
    steps=$(cd "$build" && ninja -t commands "$@" | wc -l)
    echo "building in $build, $jobs at a time: $steps steps"
  fi
  cmake --build "$build" -j "$jobs" "${targets[@]}"
}

# wq_skipped_tests JUNIT: the names of the tests ctest's JUnit file gives as
# skipped (a test case with a <skipped> element).
wq_skipped_tests() {
  awk '/<testcase name="/ { name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name) }
       /<skipped/ { print name }' "$1"
}

# The test tree (scripts/test, test-target, fuzz, fuzz-seeds): clang, a debug
# build with AddressSanitizer and UndefinedBehaviorSanitizer, the libraries
# shared, the test programs and the fuzz targets in one build, a warning in
# our own code an error; line tables only for the debugger (what the
# sanitizers' reports need) and lld, which links four times as fast as ld
# (docs/testing.md).
wq_test_tree=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DWQ_SANITIZE=ON -DWQ_SHARED_LIBS=ON -DWQ_BUILD_FUZZ=ON -DWQ_WERROR=ON
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# wq_start_xvfb [WIDTHxHEIGHT]: the screen's size, 1280x1024 unless given.
wq_start_xvfb() {
  # -displayfd lets the server pick a free display itself, so parallel runs
  # never race for the same number. -noreset: by default the server resets
  # when its last client leaves, and a test connecting in that moment fails.
  local fdfile="$wq_runtime/xvfb.display" size=${1:-1280x1024}
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" >"$wq_runtime/xvfb.log" 2>&1 &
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
    setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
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

# A session bus of our own and GNOME Keyring's Secret Service on it, its
# login keyring made (or opened) with an empty password (an empty line on
# stdin) so that it is unlocked without a prompt. The keyrings live in the folder given (the
# demo keeps its own across runs), else in this run's runtime folder.
wq_start_secret_service() {
  local dir="$wq_runtime/keyring-home"
  local data=${1:-$dir/data}
  mkdir -p "$dir/runtime" "$dir/config" "$data"
  chmod 0700 "$dir" "$dir/runtime" "$data"
  local addrfile="$wq_runtime/bus.address"
  # The bus starts no service on demand (no service folders): only the
  # keyring started below answers for the Secret Service, never one started
  # by the bus with the user's home.
  cat >"$dir/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  setsid dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address=3 3>"$addrfile" \
    >"$wq_runtime/dbus.log" 2>&1 &
  wq_pids+=($!)
  local i
  for i in $(seq 1 100); do
    [ -s "$addrfile" ] && break
    kill -0 "${wq_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$addrfile" ] || { echo "could not start a session bus (see $wq_runtime/dbus.log)" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$addrfile")
  printf '\n' | HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$data" \
    setsid gnome-keyring-daemon --foreground --unlock --components=secrets >"$wq_runtime/keyring.log" 2>&1 &
  wq_pids+=($!)
  # Making the login keyring takes a while on a loaded machine.
  for i in $(seq 1 300); do
    # Ready once the login keyring is there (the default collection).
    if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login \
         org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
         grep -q 'boolean false'; then
      return 0
    fi
    kill -0 "${wq_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "could not start the Secret Service:" >&2
  cat "$wq_runtime/keyring.log" >&2
  return 1
}
