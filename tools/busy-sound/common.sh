# Sourced by matrix.sh and soak.sh: the programs they play, the tone movie
# and the load they play it under. Needs `build`, `source_dir` and `out`.

tracer=$build/tools/sound-trace/sound-trace
play=$build/tools/zemb-play/zemb-play
gui=$build/tests/player/test-player
configuration=$build/tests/player/PlayerTestConfiguration.xml
launcher=$source_dir/scripts/launch-player.sh
mkdir -p "$out"
# A desktop user's rights: no realtime priority, no lower niceness.
runner=(prlimit --rtprio=0 --nice=0 --)

# The recorder of the server's monitor: at realtime priority where
# RECORDER_REALTIME=1, so that a recorder the load starves (its stream
# overrun) cannot pass for a break in the sound it records.
recorder=(parec -d zemb.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=100)
[ "${RECORDER_REALTIME:-0}" = 1 ] && recorder=(chrt -f 40 "${recorder[@]}")

# Waits (up to 10 s) until the recording FILE holds half a second: the
# server's monitor is being recorded before anything plays.
await_recording() {
    local size
    for _ in $(seq 100); do
        size=$(stat -c %s "$1" 2>/dev/null || echo 0)  # not made yet at first
        [ "$size" -ge 44100 ] && break
        sleep 0.1
    done
}

# Plays the movie once through the sound server in use: PROGRAM is gui
# (the whole player, from the build GUI), zemb-play (PLAY), zemb-play-pulse
# (PLAY through its own stream on the server: ZEMB_AUDIO_DEVICE=pulse:) or mpv, or
# gui-altN and zemb-play-altN from the build ALT_BUILDN (N empty or a
# number: an A/B of builds); its output and the sound writer's log go to RUN.
play_program() {
    local program=$1 run=$2 gui=${3:-$gui} play=${4:-$play} alt
    case $program in
    gui-alt*)
        alt=ALT_BUILD${program#gui-alt}
        play_program gui "$run" "${!alt:?$alt not set}/tests/player/test-player"
        ;;
    zemb-play-alt*)
        alt=ALT_BUILD${program#zemb-play-alt}
        play_program zemb-play "$run" "" "${!alt:?$alt not set}/tools/zemb-play/zemb-play"
        ;;
    gui)
        mkdir -p "$run/home"
        (cd "$run/home" && HOME="$run/home" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
            "${runner[@]}" "$launcher" "$gui" --plain "$configuration" "$movie") >"$run/play.log" 2>"$run/play-errors.log" || true
        cat "$run/home/application.log" "$run/play-errors.log" >"$run/writer.log" 2>/dev/null || true
        ;;
    zemb-play)
        "${runner[@]}" "$launcher" "$play" --no-video "$movie" >"$run/play.log" 2>"$run/play-errors.log" || true
        cp "$run/play-errors.log" "$run/writer.log"
        ;;
    zemb-play-pulse)
        # The player's own stream on the server, not the OSS library.
        ZEMB_AUDIO_DEVICE=pulse: "${runner[@]}" "$launcher" "$play" --no-video "$movie" \
            >"$run/play.log" 2>"$run/play-errors.log" || true
        cp "$run/play-errors.log" "$run/writer.log"
        ;;
    mpv)
        "${runner[@]}" mpv --no-config --really-quiet --ao=pulse --no-video "$movie" >"$run/play.log" 2>"$run/play-errors.log" || true
        ;;
    esac
}

# A tone under noise (each 10 ms of it found again in a recording) of
# SECONDS, its picture a plain ramp of grey; sets `movie` and `reference`
# (ffmpeg's decode of its sound).
make_tone_movie() {
    local name=$1 seconds=$2
    movie=$out/$name-${seconds}s.avi
    if [ ! -f "$movie" ]; then
        ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:size=320x240:rate=25,format=yuv420p,geq=lum='16+7*mod(N\,28)':cb=128:cr=128" \
            -f lavfi -i "aevalsrc='0.25*sin(2*PI*440*t)+0.06*(2*random(0)-1)':s=44100:c=stereo" -t "$seconds" \
            -c:v mpeg4 -vtag ZB50 -g 25 -c:a libmp3lame -b:a 128k -strict unofficial "$movie"
    fi
    reference=$out/reference-${seconds}s.raw
    [ -f "$reference" ] || ffmpeg -nostdin -v error -i "$movie" -map 0:a:0 -f s16le -ac 2 -ar 44100 "$reference"
}

# A copy of the source tree, configured, for the build load (built from
# scratch, without ccache).
load_tree=$out/load-tree
prepare_load_tree() {
    [ -f "$load_tree/build/build.ninja" ] && return
    mkdir -p "$load_tree"
    (cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$load_tree")
    CCACHE_DISABLE=1 cmake -S "$load_tree" -B "$load_tree/build" -G Ninja >/dev/null
}

# Real work, not busy loops: none, encN (N ffmpeg encodes, one thread
# each) or buildN (the tree above cleaned and built again with N jobs, over
# and over). One load at a time, in a process group of its own.
load_group=
start_load() {
    local kind=$1 jobs
    case $kind in
    none) return ;;
    enc*)
        jobs=${kind#enc}
        setsid bash -c "for _ in \$(seq $jobs); do
            ffmpeg -nostdin -loglevel quiet -f lavfi -i testsrc2=s=1280x720:r=30 -c:v mpeg4 -q:v 3 -threads 1 -filter_threads 1 -f null - &
        done; wait" >/dev/null 2>&1 &
        ;;
    build*)
        jobs=${kind#build}
        prepare_load_tree
        setsid bash -c "export CCACHE_DISABLE=1
            while :; do cmake --build '$load_tree/build' --target clean >/dev/null 2>&1; cmake --build '$load_tree/build' -j $jobs >/dev/null 2>&1; done" \
            >/dev/null 2>&1 &
        ;;
    esac
    load_group=$!
}
stop_load() {
    [ -n "$load_group" ] && kill -- "-$load_group" 2>/dev/null
    load_group=
}
