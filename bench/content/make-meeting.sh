#!/usr/bin/env bash
# Makes a synthetic meeting recording from a plain description, with its truth files:
#   make-meeting.sh DESCRIPTION OUT_FOLDER
# The recording (OUT_FOLDER/meeting.mp4, or meeting.m4a with "sound-only") is in the
# recorder's format: 1280x720 H.264 at 15 fps, ~500 kbit/s, a key frame every 2 s,
# fragmented MP4, then two AAC tracks (48 kHz stereo, 96 kbit/s): system sound
# ("others"), microphone ("you"). Slides are drawn by ffmpeg with DejaVu fonts; speech is
# made by espeak-ng or flite.
#
# Description lines (one per line; '#' starts a comment):
#   sound-only                      no pictures: an m4a with the two tracks
#   layout plain|window             plain (the default): the slide fills the screen under a
#                                   presenter's bar with a clock, a footer and a page number;
#                                   window: a meeting app's window around a smaller shared
#                                   slide (a cut-off window title, "<presenter> is
#                                   presenting", a strip of name tiles, a toolbar, a clock)
#   app TEXT                        the window title (plain: the presenter's bar text)
#   presenter NAME                  who shares the screen (window layout)
#   people NAME, NAME, ...          who takes part: the tiles of the window layout, and the
#                                   participants a user would type
#   noise SIDE AMPLITUDE            room noise on a track (pink noise; defaults: you 0.006,
#                                   others 0.0005)
#   slide SECONDS                   a new slide shown for at least SECONDS
#   title TEXT                      its title (repeat for a title wrapped by hand)
#   subtitle TEXT                   makes the slide a cover: the title centred, this under it
#   bullet TEXT                     a bullet (long ones wrap, indented to their text)
#   marker TEXT                     what the bullets of every slide start with (default "•")
#   say SIDE VOICE KIND TEXT        speech while the slide is shown, one after the other;
#                                   SIDE you|others; VOICE an espeak-ng voice (en-us+m3) or
#                                   flite:NAME (flite -voice NAME: awb, kal16, rms, slt);
#                                   KIND talk|item|decoy, an item with its owner as
#                                   item:NAME (a participant with "_" for spaces, "You",
#                                   or "-" for nobody)
#   pause SECONDS                   silence before the next sentence
#   overlap SECONDS                 the next sentence starts SECONDS before the one before
#                                   it ends (people talking over each other)
# Truth files: slides.tsv (n, start_s, end_s, title, bullets joined by " | "; a cover's
# subtitle is its bullet), speech.tsv (side, start_s, end_s, kind, voice, text, owner),
# meeting.tsv (layout, app, presenter, people: one "key<TAB>value" a line) and chrome.txt
# (every text the screens show that is not a slide's: window title, banner, names, toolbar,
# clocks, footers, page numbers; one a line). Uses ffmpeg, espeak-ng and flite.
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
layout=plain
app=""
presenter=""
people=""
noise_you=0.006
noise_others=0.0005
slides=0
# Sentences: side, start, voice, kind, text (start filled in as they are placed)
say_side=() say_voice=() say_kind=() say_owner=() say_text=() say_slide=() say_pause=()
say_overlap=() say_len=() say_start=()
slide_len=() slide_titles=() slide_subtitle=() slide_bullets=() slide_start=() slide_end=()
pause_next=0
overlap_next=0
marker=$'\xE2\x80\xA2'
while IFS= read -r line || [[ -n "$line" ]]; do
  line=${line%%#*}
  [[ -z "${line// /}" ]] && continue
  word=${line%% *}
  rest=${line#* }
  case "$word" in
    sound-only) sound_only=1 ;;
    layout)
      [[ $rest == plain || $rest == window ]] || { echo "make-meeting: unknown layout: $rest" >&2; exit 2; }
      layout=$rest ;;
    app) app=$rest ;;
    presenter) presenter=$rest ;;
    people) people=$rest ;;
    noise)
      read -r side amplitude <<<"$rest"
      case "$side" in
        you) noise_you=$amplitude ;;
        others) noise_others=$amplitude ;;
        *) echo "make-meeting: unknown side: $line" >&2; exit 2 ;;
      esac ;;
    slide) slides=$((slides + 1)); slide_len[$slides]=$rest; slide_titles[$slides]=""
      slide_subtitle[$slides]=""; slide_bullets[$slides]="" ;;
    title) slide_titles[$slides]+="${slide_titles[$slides]:+$'\n'}$rest" ;;
    subtitle) slide_subtitle[$slides]=$rest ;;
    bullet) slide_bullets[$slides]+="${slide_bullets[$slides]:+$'\n'}$rest" ;;
    pause) pause_next=$rest ;;
    marker) marker=$rest ;;
    overlap) overlap_next=$rest ;;
    say)
      read -r side voice kind text <<<"$rest"
      [[ $side == you || $side == others ]] || { echo "make-meeting: unknown side: $line" >&2; exit 2; }
      n=${#say_text[@]}
      owner=""
      [[ $kind == item:* ]] && owner=${kind#item:} kind=item && owner=${owner//_/ }
      [[ $kind == talk || $kind == item || $kind == decoy ]] || { echo "make-meeting: unknown kind: $line" >&2; exit 2; }
      say_side[$n]=$side; say_voice[$n]=$voice; say_kind[$n]=$kind; say_owner[$n]=$owner
      say_text[$n]=$text; say_slide[$n]=$slides; say_pause[$n]=$pause_next
      say_overlap[$n]=$overlap_next; pause_next=0; overlap_next=0 ;;
    *) echo "make-meeting: unknown line: $line" >&2; exit 2 ;;
  esac
done <"$description"
((slides > 0)) || { echo "make-meeting: no slide" >&2; exit 2; }
[[ -n "$app" ]] || app=$([[ $layout == window ]] && echo "Team meeting - Video call" || echo "Team Review.pptx - Presenter")

# Speech first: each sentence's length decides how long its slide stays.
for ((i = 0; i < ${#say_text[@]}; i++)); do
  case "${say_voice[$i]}" in
    flite:*) flite -voice "${say_voice[$i]#flite:}" -t "${say_text[$i]}" -o "$work/say-$i.wav" ;;
    *) espeak-ng -v "${say_voice[$i]}" -s 150 -w "$work/say-$i.wav" "${say_text[$i]}" ;;
  esac
  say_len[$i]=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/say-$i.wav")
done

: >"$out/slides.tsv"
: >"$out/speech.tsv"
t=0
for ((s = 1; s <= slides; s++)); do
  start=$t
  latest=$(echo "$t + 0.1" | bc -l)  # the end of the last sentence heard on this slide
  prev_end=$latest
  for ((i = 0; i < ${#say_text[@]}; i++)); do
    [[ ${say_slide[$i]} -eq $s ]] || continue
    if [[ ${say_overlap[$i]} != 0 ]]; then
      at=$(echo "$prev_end - ${say_overlap[$i]}" | bc -l)
    else
      at=$(echo "$latest + 0.7 + ${say_pause[$i]}" | bc -l)
    fi
    say_start[$i]=$at
    end=$(echo "$at + ${say_len[$i]}" | bc -l)
    printf '%s\t%.2f\t%.2f\t%s\t%s\t%s\t%s\n' "${say_side[$i]}" "$at" "$end" "${say_kind[$i]}" \
      "${say_voice[$i]}" "${say_text[$i]}" "${say_owner[$i]}" >>"$out/speech.tsv"
    prev_end=$end
    latest=$(echo "if ($end > $latest) $end else $latest" | bc -l)
  done
  at=$(echo "$latest + 0.7" | bc -l)
  t=$(echo "if ($at + 0.5 > $t + ${slide_len[$s]}) $at + 0.5 else $t + ${slide_len[$s]}" | bc -l)
  bullets=${slide_bullets[$s]}
  [[ -n "${slide_subtitle[$s]}" ]] && bullets=${slide_subtitle[$s]}${bullets:+$'\n'}$bullets
  bullets_joined=$(printf '%s' "$bullets" | paste -sd'|' | sed 's/|/ | /g')
  printf '%d\t%.2f\t%.2f\t%s\t%s\n' "$s" "$start" "$t" "$(printf '%s' "${slide_titles[$s]}" | paste -sd' ')" \
    "$bullets_joined" >>"$out/slides.tsv"
  slide_start[$s]=$start
  slide_end[$s]=$t
done
total=$t
{
  printf 'layout\t%s\napp\t%s\npresenter\t%s\npeople\t%s\n' "$layout" "$app" "$presenter" "$people"
} >"$out/meeting.tsv"

# One picture per slide.
draw() {  # file x y fontfile size colour -> a drawtext filter reading its text from a file
  echo "drawtext=fontfile=$4:textfile=$1:x=$2:y=$3:fontsize=$5:fontcolor=$6:expansion=none"
}
text_file() {  # name text -> the file's path; every text drawn outside a slide is chrome
  printf '%s' "$2" >"$work/$1.txt"
  echo "$work/$1.txt"
}
: >"$work/chrome.txt"
chrome() { printf '%s\n' "$1" >>"$work/chrome.txt"; }
clock_at() {  # seconds into the meeting -> the wall clock then, "10:41"
  local minutes
  minutes=$(echo "41 + $1 / 60" | bc)
  printf '%d:%02d' $((10 + minutes / 60)) $((minutes % 60))
}

# The slide itself (1280x720): the title and bullets, or a cover, with its footer and page.
slide_filters() {  # slide number -> the drawtext filters
  local s=$1 filters="" y n k title bullet part
  if [[ -n "${slide_subtitle[$s]}" ]]; then
    y=$((height / 2 - 40 - 27 * $(printf '%s\n' "${slide_titles[$s]}" | wc -l)))
    n=0
    while IFS= read -r title; do
      n=$((n + 1))
      filters+="${filters:+,}$(draw "$(text_file "title-$s-$n" "$title")" "(w-text_w)/2" $y "$bold" 48 0x1F2937)"
      y=$((y + 62))
    done <<<"${slide_titles[$s]}"
    filters+=",drawbox=x=$((width / 2 - 70)):y=$((y + 6)):w=140:h=5:color=0x2563EB:t=fill"
    filters+=",$(draw "$(text_file "subtitle-$s" "${slide_subtitle[$s]}")" "(w-text_w)/2" $((y + 34)) "$font" 28 0x4B5563)"
  else
    y=70
    n=0
    while IFS= read -r title; do
      n=$((n + 1))
      filters+="${filters:+,}$(draw "$(text_file "title-$s-$n" "$title")" 80 $y "$bold" 42 0x1F2937)"
      y=$((y + 54))
    done <<<"${slide_titles[$s]}"
    filters+=",drawbox=x=80:y=$((y + 4)):w=140:h=5:color=0x2563EB:t=fill"
    y=$((y + 36))
    n=0
    printf '%s' "$marker" >"$work/dot.txt"
    while IFS= read -r bullet; do
      [[ -n "$bullet" ]] || continue
      n=$((n + 1))
      filters+=",$(draw "$work/dot.txt" 84 $y "$font" 26 0x2563EB)"
      k=0
      while IFS= read -r part; do
        k=$((k + 1))
        filters+=",$(draw "$(text_file "bullet-$s-$n-$k" "$part")" 116 $y "$font" 26 0x374151)"
        y=$((y + 38))
      done < <(printf '%s\n' "$bullet" | fold -s -w $wrap_at | sed 's/ *$//')
      y=$((y + 14))
    done <<<"${slide_bullets[$s]}"
  fi
  chrome "Confidential - internal use"
  chrome "$s / $slides"
  filters+=",$(draw "$(text_file "footer-$s" "Confidential - internal use")" 24 $((height - 28)) "$font" 13 0x9CA3AF)"
  filters+=",$(draw "$(text_file "page-$s" "$s / $slides")" $((width - 70)) $((height - 28)) "$font" 13 0x9CA3AF)"
  echo "$filters"
}

# A meeting app's window around the shared slide: everything but the slide stays the same
# from screen to screen, save the clock when a minute passes.
share_x=24 share_y=78 share_w=832 share_h=468
window_filters() {  # slide number -> the filters drawn around [shared] on the window
  local s=$1 f="" names=() i x y initials clock
  IFS=',' read -r -a names <<<"$people"
  f+="drawbox=x=0:y=0:w=$width:h=32:color=0x323232:t=fill"
  # The title runs on under the window's buttons: only its start shows.
  f+=",$(draw "$(text_file app "$app")" 14 9 "$font" 14 0xE5E5E5)"
  f+=",drawbox=x=$((width - 420)):y=0:w=420:h=32:color=0x323232:t=fill"
  for x in $((width - 110)) $((width - 74)) $((width - 38)); do
    f+=",drawbox=x=$x:y=10:w=14:h=12:color=0x9CA3AF:t=2"
  done
  chrome "$app"
  if [[ -n "$presenter" ]]; then
    f+=",drawbox=x=$((share_x + share_w / 2 - 170)):y=40:w=340:h=28:color=0x1F7A3A:t=fill"
    f+=",$(draw "$(text_file banner "$presenter is presenting")" "$((share_x + share_w / 2))-text_w/2" 46 "$font" 15 0xFFFFFF)"
    chrome "$presenter is presenting"
  fi
  f+=",drawbox=x=$((share_x - 2)):y=$((share_y - 2)):w=$((share_w + 4)):h=$((share_h + 4)):color=0x22C55E:t=2"
  # Name tiles, a column beside the shared screen.
  for ((i = 0; i < ${#names[@]} && i < 4; i++)); do
    local name=${names[$i]# }
    y=$((share_y + i * 122))
    f+=",drawbox=x=880:y=$y:w=376:h=114:color=0x3A3A3A:t=fill"
    f+=",drawbox=x=1040:y=$((y + 22)):w=56:h=56:color=0x6D28D9:t=fill"
    initials=$(awk '{ printf "%s%s", substr($1, 1, 1), substr($NF, 1, 1) }' <<<"$name")
    f+=",$(draw "$(text_file "initials-$i" "$initials")" "1068-text_w/2" $((y + 36)) "$bold" 22 0xFFFFFF)"
    f+=",$(draw "$(text_file "name-$i" "$name")" 890 $((y + 92)) "$font" 13 0xFFFFFF)"
    chrome "$initials"
    chrome "$name"
  done
  if ((${#names[@]} > 4)); then
    f+=",$(draw "$(text_file more "+$((${#names[@]} - 4)) more")" 890 $((share_y + 4 * 122 + 4)) "$font" 13 0xD1D5DB)"
    chrome "+$((${#names[@]} - 4)) more"
  fi
  # The toolbar and its clock.
  f+=",drawbox=x=0:y=$((height - 60)):w=$width:h=60:color=0x262626:t=fill"
  x=300
  for label in "Mute" "Stop Video" "Share Screen" "Participants (${#names[@]})" "Chat" "Reactions" "Leave"; do
    f+=",$(draw "$(text_file "tool-$x" "$label")" $x $((height - 38)) "$font" 14 0xE5E5E5)"
    chrome "$label"
    x=$((x + ${#label} * 9 + 36))
  done
  clock=$(clock_at "${slide_start[$s]}")
  f+=",$(draw "$(text_file "clock-$s" "$clock")" 24 $((height - 38)) "$font" 14 0xE5E5E5)"
  chrome "$clock"
  echo "$f"
}

if ((sound_only == 0)); then
  for ((s = 1; s <= slides; s++)); do
    if [[ $layout == window ]]; then
      ffmpeg -v error -y -f lavfi -i "color=c=0xFFFFFF:s=${width}x${height}" -frames:v 1 \
        -vf "$(slide_filters "$s")" "$work/shared-$s.png"
      ffmpeg -v error -y -f lavfi -i "color=c=0x1C1C1E:s=${width}x${height}" -i "$work/shared-$s.png" \
        -frames:v 1 -filter_complex \
        "[1:v]scale=$share_w:$share_h:flags=area[shared];[0:v][shared]overlay=$share_x:$share_y,$(window_filters "$s")" \
        "$work/slide-$s.png"
    else
      filters="drawbox=x=0:y=0:w=$width:h=30:color=0x2B2B2B:t=fill"
      clock=$(printf '10:%02d' $((10 + s)))
      chrome "$app"
      chrome "$clock"
      filters+=",$(draw "$(text_file "chrome-$s" "$app")" 12 8 "$font" 13 0xDDDDDD)"
      filters+=",$(draw "$(text_file "clock-$s" "$clock")" $((width - 60)) 8 "$font" 13 0xDDDDDD)"
      filters+=",$(slide_filters "$s")"
      ffmpeg -v error -y -f lavfi -i "color=c=0xFFFFFF:s=${width}x${height}" -frames:v 1 \
        -vf "$filters" "$work/slide-$s.png"
    fi
  done
  : >"$work/pictures.txt"
  for ((s = 1; s <= slides; s++)); do
    printf "file '%s'\nduration %.3f\n" "$work/slide-$s.png" \
      "$(echo "${slide_end[$s]} - ${slide_start[$s]}" | bc -l)" >>"$work/pictures.txt"
  done
  printf "file '%s'\n" "$work/slide-$slides.png" >>"$work/pictures.txt"
fi
sort -u "$work/chrome.txt" >"$out/chrome.txt"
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
  local noise=$noise_others seed=11
  [[ $side == you ]] && noise=$noise_you seed=23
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
