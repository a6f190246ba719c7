#!/usr/bin/env bash
# Makes a synthetic meeting recording from a plain description, with its truth files:
#   make-meeting.sh DESCRIPTION OUT_FOLDER
# The recording (OUT_FOLDER/meeting.mp4, or meeting.m4a with "sound-only") is in the
# recorder's format: 1280x720 H.264 at 15 fps, ~500 kbit/s, a key frame every 2 s,
# fragmented MP4, then two AAC tracks (48 kHz stereo, 96 kbit/s): system sound
# ("others"), microphone ("you"). Slides are drawn by ffmpeg with DejaVu fonts under a
# window bar with a clock, a footer and a page number; speech is made by espeak-ng.
#
# Description lines (one per line; '#' starts a comment):
#   sound-only                      no pictures: an m4a with the two tracks
#   slide SECONDS                   a new slide shown for at least SECONDS
#   title TEXT                      its title (repeat for a title wrapped by hand)
#   bullet TEXT                     a bullet (long ones wrap, indented to their text)
#   say SIDE VOICE KIND TEXT        speech while the slide is shown, one after the other;
#                                   SIDE you|others, VOICE an espeak-ng voice (en-us+m3),
#                                   KIND talk|item|decoy (an action item, or a sentence
#                                   that only sounds like one)
#   pause SECONDS                   silence before the next sentence
# Truth files: slides.tsv (n, start_s, end_s, title, bullets joined by " | ") and
# speech.tsv (side, start_s, end_s, kind, voice, text). Uses ffmpeg and espeak-ng.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 DESCRIPTION OUT_FOLDER" >&2; exit 2; }
description=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d /tmp/vantiro-meeting.XXXXXX)
trap 'rm -rf "$work"' EXIT

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
width=1280
height=720
wrap_at=52

sound_only=0
slides=0
# Sentences: side, start, voice, kind, text (start filled in as they are placed)
say_side=() say_voice=() say_kind=() say_text=() say_slide=() say_pause=() say_len=() say_start=()
slide_len=() slide_titles=() slide_bullets=() slide_start=() slide_end=()
pause_next=0
while IFS= read -r line || [[ -n "$line" ]]; do
  line=${line%%#*}
  [[ -z "${line// /}" ]] && continue
  word=${line%% *}
  rest=${line#* }
  case "$word" in
    sound-only) sound_only=1 ;;
    slide) slides=$((slides + 1)); slide_len[$slides]=$rest; slide_titles[$slides]=""; slide_bullets[$slides]="" ;;
    title) slide_titles[$slides]+="${slide_titles[$slides]:+$'\n'}$rest" ;;
    bullet) slide_bullets[$slides]+="${slide_bullets[$slides]:+$'\n'}$rest" ;;
    pause) pause_next=$rest ;;
    say)
      read -r side voice kind text <<<"$rest"
      n=${#say_text[@]}
      say_side[$n]=$side; say_voice[$n]=$voice; say_kind[$n]=$kind; say_text[$n]=$text
      say_slide[$n]=$slides; say_pause[$n]=$pause_next; pause_next=0 ;;
    *) echo "make-meeting: unknown line: $line" >&2; exit 2 ;;
  esac
done <"$description"
((slides > 0)) || { echo "make-meeting: no slide" >&2; exit 2; }

# Speech first: each sentence's length decides how long its slide stays.
for ((i = 0; i < ${#say_text[@]}; i++)); do
  espeak-ng -v "${say_voice[$i]}" -s 150 -w "$work/say-$i.wav" "${say_text[$i]}"
  say_len[$i]=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/say-$i.wav")
done

: >"$out/slides.tsv"
: >"$out/speech.tsv"
t=0
for ((s = 1; s <= slides; s++)); do
  start=$t
  at=$(echo "$t + 0.8" | bc -l)
  for ((i = 0; i < ${#say_text[@]}; i++)); do
    [[ ${say_slide[$i]} -eq $s ]] || continue
    at=$(echo "$at + ${say_pause[$i]}" | bc -l)
    say_start[$i]=$at
    end=$(echo "$at + ${say_len[$i]}" | bc -l)
    printf '%s\t%.2f\t%.2f\t%s\t%s\t%s\n' "${say_side[$i]}" "$at" "$end" "${say_kind[$i]}" \
      "${say_voice[$i]}" "${say_text[$i]}" >>"$out/speech.tsv"
    at=$(echo "$end + 0.7" | bc -l)
  done
  t=$(echo "if ($at + 0.5 > $t + ${slide_len[$s]}) $at + 0.5 else $t + ${slide_len[$s]}" | bc -l)
  bullets_joined=$(printf '%s' "${slide_bullets[$s]}" | paste -sd'|' | sed 's/|/ | /g')
  printf '%d\t%.2f\t%.2f\t%s\t%s\n' "$s" "$start" "$t" "$(printf '%s' "${slide_titles[$s]}" | paste -sd' ')" \
    "$bullets_joined" >>"$out/slides.tsv"
  slide_start[$s]=$start
  slide_end[$s]=$t
done
total=$t

# One picture per slide.
draw() {  # file x y size fontfile colour -> a drawtext filter reading its text from a file
  echo "drawtext=fontfile=$4:textfile=$1:x=$2:y=$3:fontsize=$5:fontcolor=$6"
}
if ((sound_only == 0)); then
  for ((s = 1; s <= slides; s++)); do
    filters="drawbox=x=0:y=0:w=$width:h=30:color=0x2B2B2B:t=fill"
    printf 'Team Review.pptx - Presenter' >"$work/chrome-$s.txt"
    printf '10:%02d' $((10 + s)) >"$work/clock-$s.txt"
    printf '%d / %d' "$s" "$slides" >"$work/page-$s.txt"
    printf 'Confidential - internal use' >"$work/footer-$s.txt"
    filters+=",$(draw "$work/chrome-$s.txt" 12 8 "$font" 13 0xDDDDDD)"
    filters+=",$(draw "$work/clock-$s.txt" $((width - 60)) 8 "$font" 13 0xDDDDDD)"
    y=70
    n=0
    while IFS= read -r title; do
      n=$((n + 1))
      printf '%s' "$title" >"$work/title-$s-$n.txt"
      filters+=",$(draw "$work/title-$s-$n.txt" 80 $y "$bold" 42 0x1F2937)"
      y=$((y + 54))
    done <<<"${slide_titles[$s]}"
    filters+=",drawbox=x=80:y=$((y + 4)):w=140:h=5:color=0x2563EB:t=fill"
    y=$((y + 36))
    n=0
    while IFS= read -r bullet; do
      [[ -n "$bullet" ]] || continue
      n=$((n + 1))
      printf '\xE2\x80\xA2' >"$work/dot.txt"
      filters+=",$(draw "$work/dot.txt" 84 $y "$font" 26 0x2563EB)"
      k=0
      while IFS= read -r part; do
        k=$((k + 1))
        printf '%s' "$part" >"$work/bullet-$s-$n-$k.txt"
        filters+=",$(draw "$work/bullet-$s-$n-$k.txt" 116 $y "$font" 26 0x374151)"
        y=$((y + 38))
      done < <(printf '%s\n' "$bullet" | fold -s -w $wrap_at | sed 's/ *$//')
      y=$((y + 14))
    done <<<"${slide_bullets[$s]}"
    filters+=",$(draw "$work/footer-$s.txt" 24 $((height - 28)) "$font" 13 0x9CA3AF)"
    filters+=",$(draw "$work/page-$s.txt" $((width - 70)) $((height - 28)) "$font" 13 0x9CA3AF)"
    ffmpeg -v error -y -f lavfi -i "color=c=0xFFFFFF:s=${width}x${height}" -frames:v 1 \
      -vf "$filters" "$work/slide-$s.png"
  done
  : >"$work/pictures.txt"
  for ((s = 1; s <= slides; s++)); do
    printf "file '%s'\nduration %.3f\n" "$work/slide-$s.png" \
      "$(echo "${slide_end[$s]} - ${slide_start[$s]}" | bc -l)" >>"$work/pictures.txt"
  done
  printf "file '%s'\n" "$work/slide-$slides.png" >>"$work/pictures.txt"
fi

# Each track: its sentences at their times over silence; the microphone also hears a
# little room noise, as real ones do. The noise has a fixed seed per side so that the same
# script always makes the same meeting: a test or a benchmark run can then be repeated.
track() {  # side -> $work/track-side.wav
  local side=$1 inputs=() filter="" n=0 i
  for ((i = 0; i < ${#say_text[@]}; i++)); do
    [[ ${say_side[$i]} == "$side" ]] || continue
    inputs+=(-i "$work/say-$i.wav")
    local ms
    ms=$(printf '%.0f' "$(echo "${say_start[$i]} * 1000" | bc -l)")
    filter+="[$n:a]aresample=48000,adelay=${ms}|${ms}[s$n];"
    n=$((n + 1))
  done
  local noise=0.0005 seed=11
  [[ $side == you ]] && noise=0.006 seed=23
  inputs+=(-f lavfi -i "anoisesrc=color=pink:amplitude=$noise:sample_rate=48000:duration=$total:seed=$seed")
  local mix=""
  for ((i = 0; i < n; i++)); do mix+="[s$i]"; done
  filter+="${mix}[$n:a]amix=inputs=$((n + 1)):normalize=0:duration=longest,atrim=0:$total,aformat=channel_layouts=stereo[out]"
  ffmpeg -v error -y "${inputs[@]}" -filter_complex "$filter" -map "[out]" -ar 48000 "$work/track-$side.wav"
}
track others
track you

audio=(-map 1:a -map 2:a -c:a aac -b:a 96k -ar 48000 -ac 2)
if ((sound_only)); then
  ffmpeg -v error -y -f lavfi -i anullsrc=r=48000:cl=stereo -i "$work/track-others.wav" \
    -i "$work/track-you.wav" "${audio[@]}" -t "$total" "$out/meeting.m4a"
else
  ffmpeg -v error -y -f concat -safe 0 -i "$work/pictures.txt" -i "$work/track-others.wav" \
    -i "$work/track-you.wav" -map 0:v "${audio[@]}" \
    -vf "fps=15,format=yuv420p" -c:v libx264 -preset veryfast -profile:v high -b:v 500k \
    -g 30 -keyint_min 30 -movflags frag_keyframe+empty_moov+default_base_moof \
    -t "$total" "$out/meeting.mp4"
fi
echo "make-meeting: $out ($(printf '%.1f' "$total") s, $slides slides)"
