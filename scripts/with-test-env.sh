#!/usr/bin/env bash
# Runs a command inside a private test environment:
#  - a private X server (Xvfb) with DISPLAY set and QT_QPA_PLATFORM=xcb;
#  - a private D-Bus session with an unlocked gnome-keyring (HOME and XDG_RUNTIME_DIR in a temp dir);
#  - a private PulseAudio with two virtual microphones:
#      "tallowin_pipe_mic": a pipe source fed from the FIFO $TALLOWIN_TEST_MIC_FIFO (byte-exact capture),
#      "tallowin_live_mic": the monitor of a null sink (a continuously running source, the default);
#  - a private speech-dispatcher (read-aloud) speaking into that PulseAudio, when it is installed
#    ($TALLOWIN_TEST_SPEECHD=1 then), for the application run by hand; tests that speak start a sound
#    server and speech-dispatcher of their own (tests/support/private_speech_server.h).
# Everything is torn down when the command ends; its exit code is returned.
set -euo pipefail

if [[ "${TALLOWIN_TEST_ENV_INNER:-}" != 1 ]]; then
  root=$(mktemp -d /tmp/tallowin-test-env.XXXXXX)
  mkdir -p "$root/home" "$root/run"
  chmod 700 "$root/run"
  export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" TALLOWIN_TEST_ENV_ROOT="$root"
  # Keep the caller's caches (ccache, npm, speech runtime) where they were.
  export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)/.cache}

  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$root/display" ]] && break; sleep 0.05; done
  if [[ ! -s "$root/display" ]]; then
    echo "with-test-env: Xvfb did not start" >&2
    cat "$root/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$root/display")"
  export QT_QPA_PLATFORM=xcb

  set +e
  TALLOWIN_TEST_ENV_INNER=1 dbus-run-session -- "$0" "$@"
  code=$?
  set -e
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root"
  exit $code
fi

# Inside the D-Bus session.
echo -n tallowin | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true

pulseaudio -D -n --exit-idle-time=-1 --load=module-native-protocol-unix \
  --log-target=file:"$TALLOWIN_TEST_ENV_ROOT/pulse.log" 2>/dev/null || true
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
if pactl info >/dev/null 2>&1; then
  # The pipe source creates its FIFO itself (an existing file makes the module fail).
  export TALLOWIN_TEST_MIC_FIFO="$XDG_RUNTIME_DIR/tallowin_pipe_mic.fifo"
  pactl load-module module-pipe-source source_name=tallowin_pipe_mic file="$TALLOWIN_TEST_MIC_FIFO" \
    format=s16le rate=16000 channels=1 >/dev/null
  pactl load-module module-null-sink sink_name=tallowin_sink >/dev/null
  pactl load-module module-remap-source master=tallowin_sink.monitor source_name=tallowin_live_mic >/dev/null
  pactl set-default-sink tallowin_sink
  pactl set-default-source tallowin_live_mic
  export TALLOWIN_TEST_PULSE=1
else
  echo "with-test-env: PulseAudio did not start; audio tests will skip" >&2
fi

# speech-dispatcher on its socket under XDG_RUNTIME_DIR, where the read-aloud engine finds it; it stays
# until the end (-t 0) instead of leaving when its last client does. -d returns once it is ready.
speechd_pid="$XDG_RUNTIME_DIR/speech-dispatcher.pid"
if command -v speech-dispatcher >/dev/null 2>&1 && [[ "${TALLOWIN_TEST_PULSE:-}" == 1 ]]; then
  if speech-dispatcher -d -t 0 -P "$speechd_pid" -L "$TALLOWIN_TEST_ENV_ROOT" >/dev/null 2>&1; then
    export TALLOWIN_TEST_SPEECHD=1
  else
    echo "with-test-env: speech-dispatcher did not start; read-aloud falls back to flite" >&2
  fi
fi

set +e
"$@"
code=$?
set -e
if [[ -s "$speechd_pid" ]]; then kill "$(cat "$speechd_pid")" 2>/dev/null || true; fi
pulseaudio --kill 2>/dev/null || true
exit $code
