#!/usr/bin/env bash
# Makes the fisheye clip that the simulated camera plays in the panorama tests,
# from ffmpeg's own synthetic source, so nothing outside the repository is
# needed. Run it again only when the clip must change; the output is committed
# beside this script. Its name does not begin with "sample-": the simulated
# memory cards take every "sample-" clip as one of their recordings, in order.
#   fisheye-960.h264  H.264 Annex-B, baseline, no B-frames, 960x960 at
#                        25 fps, 2 s, a key frame every 2 s, one slice a frame:
#                        ffmpeg's test pattern seen through a 180-degree
#                        fisheye lens, the circle centred with radius 470 and
#                        black outside it (what a fisheye camera sends)
set -euo pipefail
cd "$(dirname "$0")"
ff=(ffmpeg -hide_banner -loglevel error -y)

# The chroma planes are half size: their circle is (240, 240) radius 235.
mask="geq=lum='if(lte(hypot(X-480,Y-480),470),lum(X,Y),16)'"
mask+=":cb='if(lte(hypot(X-240,Y-240),235),cb(X,Y),128)'"
mask+=":cr='if(lte(hypot(X-240,Y-240),235),cr(X,Y),128)'"

"${ff[@]}" -f lavfi -i "testsrc=size=1920x960:rate=25" -t 2 \
  -vf "v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=960:h=960,format=yuv420p,${mask}" \
  -c:v libx264 -profile:v baseline -bf 0 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -crf 36 \
  -x264-params sliced-threads=0:slices=1 -bsf:v h264_mp4toannexb -f h264 fisheye-960.h264
