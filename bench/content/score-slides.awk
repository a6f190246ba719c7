# Scores one meeting's deck against its truth (run.sh's screen rows). Files, in order:
#   slides.txt   the deck's runs: "n<TAB>pictures<TAB>run<TAB>run..." (the first run the title)
#   slides.tsv   the truth slides: n, start_s, end_s, title, bullets joined by " | "
#   chrome.txt   every text the screens showed around the slides, one a line
#   speech.tsv   what was said: side, start_s, end_s, kind, voice, text, owner
# Prints "titles titles_found words words_found lines chrome_lines misheard_lines"; what
# was missed or wrong goes to stderr. Words are compared lower-cased, letters and digits
# only (run under LC_ALL=C, so that letters outside ASCII drop the same way on both sides).
#   - a title is found when a deck slide has exactly that title;
#   - bullet words: the truth slide's bullet words found among its deck slide's lines;
#   - lines: every run of a deck slide made from a screen (it has a picture);
#   - a chrome line: most of its words come from the window around the slide and not
#     from the slide the line stands on;
#   - a misheard line: most of its content words were neither shown nor said anywhere in
#     the meeting, or it has no content word at all (a stray glyph).
function norm(s) { s = tolower(s); gsub(/[^a-z0-9 ]/, " ", s); gsub(/ +/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
function add_words(text, set,    n, i, w) { n = split(norm(text), w, " "); for (i = 1; i <= n; i++) set[w[i]] = 1 }
function content(word) { return word ~ /[0-9]/ || (length(word) >= 3 && !(word in stop)) }
BEGIN {
  FS = "\t"
  n = split("the and for with from are was were its this that our you your has have had will " \
            "not but all any can out per into than then them they their there what when who how " \
            "about after before over under each every", s, " ")
  for (i = 1; i <= n; i++) stop[s[i]] = 1
}
FILENAME == ARGV[1] {
  title[$1] = $3; body[$1] = ""; runs[$1] = NF - 2
  for (i = 3; i <= NF; i++) run[$1, i - 2] = $i
  for (i = 4; i <= NF; i++) body[$1] = body[$1] " " $i
  if ($2 > 0) { pictures[++npic] = $1; has_picture[$1] = 1 }
  next
}
FILENAME == ARGV[2] {
  ntruth++; truth_title[FNR] = $4; truth_body[FNR] = $5; gsub(/ \| /, " ", truth_body[FNR])
  add_words($4 " " truth_body[FNR], known)
  next
}
FILENAME == ARGV[3] { add_words($0, chrome); add_words($0, known); next }
FILENAME == ARGV[4] { add_words($6, known); next }
END {
  for (k = 1; k <= ntruth; k++) {
    ++t
    match_slide = ""
    for (d in title) if (title[d] == truth_title[k]) match_slide = d
    if (match_slide != "") ++tf
    else {
      match_slide = pictures[k]
      print "  title missed: \"" truth_title[k] "\" read \"" title[match_slide] "\"" > "/dev/stderr"
    }
    if (match_slide != "") slide_truth[match_slide] = truth_title[k] " " truth_body[k]
    delete seen; n = split(norm(body[match_slide]), got, " "); for (i = 1; i <= n; i++) seen[got[i]]++
    n = split(norm(truth_body[k]), want, " ")
    for (i = 1; i <= n; i++) { ++w; if (seen[want[i]] > 0) { ++wf; seen[want[i]]-- } else missed = missed " " want[i] }
  }
  if (missed != "") print "  bullet words missed:" missed > "/dev/stderr"
  for (d in has_picture) {
    delete own; add_words(slide_truth[d], own)
    for (r = 1; r <= runs[d]; r++) {
      text = run[d, r]
      if (text ~ /^Shared screen/) continue  # the deck's own name for a screen without text
      ++lines
      n = split(norm(text), got, " ")
      framed = 0; words = 0; unknown = 0
      for (i = 1; i <= n; i++) {
        if ((got[i] in chrome) && !(got[i] in own)) ++framed
        if (content(got[i])) { ++words; if (!(got[i] in known)) ++unknown }
      }
      if (n > 0 && framed * 2 > n) { ++chrome_lines; print "  chrome on slide " d ": \"" text "\"" > "/dev/stderr" }
      else if (words == 0 || unknown * 2 > words) { ++misheard; print "  misheard on slide " d ": \"" text "\"" > "/dev/stderr" }
    }
  }
  print t + 0, tf + 0, w + 0, wf + 0, lines + 0, chrome_lines + 0, misheard + 0
}
