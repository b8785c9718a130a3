#!/usr/bin/env bash
# Makes the application's sounds from ffmpeg's own synthetic sources, so
# nothing outside the repository is needed. 8 kHz mono 16-bit PCM in WAV, the
# format the sound output plays. Run it again only when a sound must change;
# the outputs are committed beside this script.
#   radar_searching.wav  the LAN search radar's looping ping: a 1.2 kHz blip
#                        that fades out within 0.25 s, then silence, 1 s long
set -euo pipefail
cd "$(dirname "$0")"
ff=(ffmpeg -hide_banner -loglevel error -y)

"${ff[@]}" -f lavfi -i "sine=frequency=1200:sample_rate=8000:duration=0.25" \
  -af "volume=0.6,afade=t=out:st=0.02:d=0.23,apad=whole_dur=1" -ac 1 -c:a pcm_s16le \
  -fflags +bitexact -flags:a +bitexact radar_searching.wav

#   alarm.wav            an alarm push: two-tone 880/660 Hz beeps, 0.8 s
"${ff[@]}" -f lavfi -i "sine=frequency=880:sample_rate=8000:duration=0.2" \
  -f lavfi -i "sine=frequency=660:sample_rate=8000:duration=0.2" \
  -filter_complex "[0][1][0][1]concat=n=4:v=0:a=1,volume=0.6" -ac 1 -c:a pcm_s16le \
  -fflags +bitexact -flags:a +bitexact alarm.wav

#   message.wav          new messages after the unread-count poll: one soft
#                        1 kHz chime that fades out within 0.4 s
"${ff[@]}" -f lavfi -i "sine=frequency=1000:sample_rate=8000:duration=0.4" \
  -af "volume=0.5,afade=t=out:st=0.05:d=0.35" -ac 1 -c:a pcm_s16le \
  -fflags +bitexact -flags:a +bitexact message.wav
