#!/usr/bin/env bash
# Makes Tamrik's four sound assets with sox and encodes them with lame:
#   move.mp3      a soft card snap, played every time a card reaches the trick
#   shuffle.mp3   a riffle of cards
#   alert.mp3     a gentle two-note chime
#   marriage.mp3  a warm short chord
# Rerun from anywhere, then commit assets/audio/:
#   bash tools/assetgen/make_sounds.sh
# Needs sox, libsox-fmt-mp3 and lame. sox runs in repeatable mode (-R), so its noise is the same on
# every run and an unchanged script gives unchanged files. Levels stay well below full scale: these
# sounds repeat all game long and should sit under whatever else is playing.
set -euo pipefail

out="$(cd "$(dirname "$0")/../.." && pwd)/assets/audio"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=44100
sx() { sox -R -q "$@"; }

# One card meeting the cloth: a bright burst of noise over a soft low knock, both dying away fast
# (the logarithmic fade falls at a steady rate in decibels, like a real decay).
card_snap() {  # out-file length-seconds
  local f=$1 len=$2
  sx -n -r $rate -c 1 "$work/hiss.wav" synth "$len" pinknoise highpass 1400 lowpass 6500 \
    fade t 0.0015 "$len" "$(echo "$len - 0.0015" | bc -l)" fade l 0 "$len" "$len"
  sx -n -r $rate -c 1 "$work/knock.wav" synth 0.035 sine 160-70 fade t 0.001 0.035 0.034 gain -8
  sx -m "$work/hiss.wav" "$work/knock.wav" "$f"
}

# move: a 0.1 s snap.
card_snap "$work/snap.wav" 0.10
sx "$work/snap.wav" "$work/move.wav" norm -11

# shuffle: thirty-six short ticks that come faster towards the middle of the riffle and are softer
# at its ends, then the knock of the squared deck.
sx -n -r $rate -c 1 "$work/tick.wav" synth 0.016 pinknoise highpass 2200 lowpass 7500 \
  fade t 0.0008 0.016 0.0152 fade l 0 0.016 0.016
parts=()
for i in $(seq 0 35); do
  read -r offset level < <(awk -v i="$i" 'BEGIN {
    t = i / 35; pos = 0.7 * (t - 0.16 * sin(6.2832 * t) / 6.2832);
    jitter = ((i * 37) % 11 - 5) * 0.0009;
    printf "%.4f %.2f\n", pos + jitter + 0.01, -3 - 8 * (2 * t - 1) ^ 2 }')
  sx "$work/tick.wav" "$work/t$i.wav" gain "$level" pad "$offset"
  parts+=("$work/t$i.wav")
done
sx -m "${parts[@]}" "$work/riffle.wav"
card_snap "$work/square.wav" 0.08
sx "$work/square.wav" "$work/square_late.wav" lowpass 2500 gain -12 pad 0.78
sx -m "$work/riffle.wav" "$work/square_late.wav" "$work/shuffle.wav" norm -11

# A bell-like note: a sine with a faint octave, struck softly and left to ring out.
bell() {  # out-file frequency scratch-prefix length-seconds
  sx -n -r $rate -c 1 "$3.a.wav" synth "$4" sine "$2" fade q 0.004 "$4" "$(echo "$4 - 0.01" | bc -l)"
  sx -n -r $rate -c 1 "$3.b.wav" synth "$4" sine "$(echo "$2 * 2" | bc -l)" \
    fade q 0.002 "$4" "$(echo "$4 * 0.6" | bc -l)" gain -14
  sx -m "$3.a.wav" "$3.b.wav" "$1"
}

# alert: E5 then A5, the second note 0.14 s after the first.
bell "$work/e5.wav" 659.26 "$work/e5" 0.42
bell "$work/a5.wav" 880.00 "$work/a5" 0.50
sx "$work/a5.wav" "$work/a5_late.wav" pad 0.14
sx -m "$work/e5.wav" "$work/a5_late.wav" "$work/alert_raw.wav"
# (the fade runs before the reverb and the norm in a pass of its own: otherwise sox loses half of
# the audio)
sx "$work/alert_raw.wav" "$work/alert_wet.wav" fade 0 -0 0.08 reverb 25 50 40
sx "$work/alert_wet.wav" "$work/alert.wav" norm -12

# marriage: a C major chord (C4 E4 G4 C5) on soft triangle tones, gently rolled.
chord=()
for n in "261.63 0" "329.63 0.025" "392.00 0.05" "523.25 0.075"; do
  set -- $n
  sx -n -r $rate -c 1 "$work/c$1.wav" synth 0.85 triangle "$1" lowpass 2200 \
    fade q 0.02 0.85 0.7 gain -6 pad "$2"
  chord+=("$work/c$1.wav")
done
sx -m "${chord[@]}" "$work/chord.wav"
sx "$work/chord.wav" "$work/chord_wet.wav" fade 0 -0 0.15 reverb 35 50 50
sx "$work/chord_wet.wav" "$work/marriage.wav" norm -12

for name in move shuffle alert marriage; do
  lame --quiet -m m -b 96 "$work/$name.wav" "$out/$name.mp3"
done
echo "wrote $out/{move,shuffle,alert,marriage}.mp3"
