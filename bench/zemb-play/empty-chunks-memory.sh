#!/usr/bin/env bash
# Peak resident memory and wall time of tools/zemb-play (--no-video, sound on
# the paced device that plays into nothing) over hand-made hostile AVI
# files: the header of a 2 s clip with MP3 sound followed by empty chunks,
# which one reader passes while the other waits for them:
#
#   bench/zemb-play/empty-chunks-memory.sh [BUILD_DIR]
#
#   sound-100k        100,000 empty sound chunks ("01wb"), then the clip's
#                     first picture, no "idx1" (808 KB); without the picture
#                     a movie of no pictures, which is refused at open
#   sound-100k-idx1   the same with its index
#   sound-200k        200,000 empty sound chunks, then the picture
#   pictures-100k     100,000 empty pictures ("00dc"), then the clip's
#                     sound: a movie of no pictures, refused at open (the
#                     cost of its walk); with a picture first it would play
#                     for 67 minutes
#   days-apart        the clip with its video stream's scale 0xFFFFFFFF over
#                     rate 1 (one picture in 136 years): refused at open
#   clip              the clip itself
#
# ZEMB_PLAY_BEFORE names an earlier zemb-play, which then runs each file
# first, to compare before and after a change. The files are made once into
# BUILD_DIR/bench/empty-chunks (ffmpeg for the clip, python3 for the rest).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
play="$build/tools/zemb-play/zemb-play"
[ -x "$play" ] || { echo "$0: build zemb-play first ($play)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (/usr/bin/time)" >&2; exit 2; }
export ZEMB_AUDIO_DEVICE=null:

out="$build/bench/empty-chunks"
mkdir -p "$out"
clip="$out/clip.avi"
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -f lavfi -i "testsrc2=size=64x48:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 2 -c:v mpeg4 -vtag ZB50 -g 12 \
    -c:a libmp3lame -ac 2 -b:a 64k -strict unofficial "$out/.clip.tmp.avi"
  mv -f -- "$out/.clip.tmp.avi" "$clip"
fi
# Made again where they were made without their picture.
if [ ! -e "$out/.sound-with-picture" ]; then
  python3 - "$clip" "$out" <<'EOF'
import struct, sys
clip, out = open(sys.argv[1], 'rb').read(), sys.argv[2]
# The clip's header (after "RIFF" size "AVI ", up to its movi list) and chunks.
at = 12
while clip[at:at + 4] != b'LIST' or clip[at + 8:at + 12] != b'movi':
    at += 8 + (struct.unpack('<I', clip[at + 4:at + 8])[0] + 1) // 2 * 2
header = clip[12:at]
movi = clip[at + 12:at + 8 + struct.unpack('<I', clip[at + 4:at + 8])[0]]
chunks, p = [], 0
while p + 8 <= len(movi):
    size = struct.unpack('<I', movi[p + 4:p + 8])[0]
    chunks.append((movi[p:p + 4], movi[p + 8:p + 8 + size]))
    p += 8 + (size + 1) // 2 * 2

def write(name, pieces, index, head=header):
    body, entries, offset = [], [], 4
    for fourcc, payload in pieces:
        entries.append(fourcc + struct.pack('<III', 0x10, offset, len(payload)))
        piece = fourcc + struct.pack('<I', len(payload)) + payload + b'\0' * (len(payload) % 2)
        body.append(piece)
        offset += len(piece)
    body = b''.join(body)
    rest = b'AVI ' + head + b'LIST' + struct.pack('<I', len(body) + 4) + b'movi' + body
    if index:
        rest += b'idx1' + struct.pack('<I', 16 * len(entries)) + b''.join(entries)
    open(out + '/' + name, 'wb').write(b'RIFF' + struct.pack('<I', len(rest)) + rest)

empty_sound = (b'01wb', b'')
picture = next(c for c in chunks if c[0].endswith(b'dc'))
write('sound-100k.avi', [empty_sound] * 100000 + [picture], False)
write('sound-100k-idx1.avi', [empty_sound] * 100000 + [picture], True)
write('sound-200k.avi', [empty_sound] * 200000 + [picture], False)
write('pictures-100k.avi', [(b'00dc', b'')] * 100000 + [c for c in chunks if c[0].endswith(b'wb')], False)
slow = bytearray(header)
strh = slow.find(b'strh') + 8
assert slow[strh:strh + 4] == b'vids'
slow[strh + 20:strh + 28] = struct.pack('<II', 0xFFFFFFFF, 1)
write('days-apart.avi', chunks, True, bytes(slow))
EOF
  touch "$out/.sound-with-picture"
fi

# One run: peak resident KB, wall seconds and the report's last word.
measure() {
  local program="$1" movie="$2" report="$out/.time.txt"
  "/usr/bin/time" -f "%M %e" -o "$report" "$program" --no-video "$movie" >"$out/.play.txt" 2>/dev/null || true
  local failure
  failure=$(sed -n 's/^first failure: //p' "$out/.play.txt" | sed 's/^PlaybackFacade: .* could not be opened: /refused: /' |
    cut -c1-60)
  # GNU time puts a line on a non-zero exit status before its figures.
  read -r kb seconds < <(tail -n 1 "$report")
  printf '%8s KB %7s s  %s' "$kb" "$seconds" "${failure:-?}"
}

before="${ZEMB_PLAY_BEFORE:-}"
for name in clip sound-100k sound-100k-idx1 sound-200k pictures-100k days-apart; do
  movie="$out/$name.avi"
  [ "$name" = clip ] && movie="$clip"
  size=$(( $(stat -c %s "$movie") / 1024 ))
  if [ -n "$before" ]; then
    printf '%-16s %5s KB  before %s\n' "$name" "$size" "$(measure "$before" "$movie")"
    printf '%-16s %5s     after  %s\n' "" "" "$(measure "$play" "$movie")"
  else
    printf '%-16s %5s KB  %s\n' "$name" "$size" "$(measure "$play" "$movie")"
  fi
done
