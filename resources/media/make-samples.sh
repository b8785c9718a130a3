#!/usr/bin/env bash
# Makes the small sample clips the player tests decode, from ffmpeg's own
# synthetic sources, so nothing outside the repository is needed. Run it again
# only when a clip must change; the outputs are committed beside this script.
#   sample-h264.h264     H.264 Annex-B, baseline, no B-frames, 320x240 at 25 fps,
#                        2 s, a key frame every 25 frames (what cameras send)
#   sample-hevc.h265     HEVC Annex-B, 320x240 at 25 fps, 1 s, no B-frames
#   sample-mpeg4.m4v     MPEG-4 part 2 elementary stream, 320x240 at 25 fps, 1 s
#   sample-mjpeg-420.jpg one JPEG picture, 4:2:0 (full range)
#   sample-mjpeg-422.jpg one JPEG picture, 4:2:2 (full range)
#   sample-aac.aac       AAC in ADTS framing, 8 kHz mono sine, 2 s
# What the simulated camera streams (one clip per codec it can send):
#   sample-stream-320x240.h264  H.264 Annex-B, baseline, no B-frames, 25 fps,
#                        3 s, a key frame every 2 s (50 frames), one slice a frame
#   sample-stream-640x360.h264  the same at the camera's larger size
#   sample-stream.mjpeg  four JPEG pictures back to back, 320x240, 4:2:0
#   sample-pcm.pcm       raw PCM, 16-bit little-endian, 8 kHz mono sine, 1 s
# (MPEG-4 part 2 and AAC streams reuse sample-mpeg4.m4v and sample-aac.aac.)
set -euo pipefail
cd "$(dirname "$0")"
ff=(ffmpeg -hide_banner -loglevel error -y)
video=(-f lavfi -i "testsrc2=size=320x240:rate=25")

"${ff[@]}" "${video[@]}" -t 2 -c:v libx264 -profile:v baseline -bf 0 -g 25 \
  -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -crf 30 -bsf:v h264_mp4toannexb \
  -f h264 sample-h264.h264

"${ff[@]}" "${video[@]}" -t 1 -c:v libx265 -pix_fmt yuv420p -crf 32 \
  -x265-params "keyint=25:min-keyint=25:bframes=0:scenecut=0:log-level=error" \
  -f hevc sample-hevc.h265

"${ff[@]}" "${video[@]}" -t 1 -c:v mpeg4 -bf 0 -g 25 -q:v 6 -f m4v sample-mpeg4.m4v

"${ff[@]}" -f lavfi -i "testsrc2=size=320x240:rate=1" -frames:v 1 -c:v mjpeg \
  -pix_fmt yuvj420p -q:v 4 sample-mjpeg-420.jpg
"${ff[@]}" -f lavfi -i "testsrc=size=320x240:rate=1" -frames:v 1 -c:v mjpeg \
  -pix_fmt yuvj422p -q:v 4 sample-mjpeg-422.jpg

"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000" -t 2 -ac 1 \
  -c:a aac -b:a 16k -f adts sample-aac.aac

for size in 320x240:34 640x360:38; do
  "${ff[@]}" -f lavfi -i "testsrc2=size=${size%%:*}:rate=25" -t 3 -c:v libx264 -profile:v baseline \
    -bf 0 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -crf "${size##*:}" \
    -x264-params sliced-threads=0:slices=1 -bsf:v h264_mp4toannexb -f h264 "sample-stream-${size%%:*}.h264"
done

"${ff[@]}" -f lavfi -i "testsrc2=size=320x240:rate=5" -frames:v 4 -c:v mjpeg -pix_fmt yuvj420p \
  -q:v 12 -f mjpeg sample-stream.mjpeg

"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000" -t 1 -ac 1 \
  -c:a pcm_s16le -f s16le sample-pcm.pcm
