#!/usr/bin/env bash
# Makes the few binary seeds (decks for pptx_check, recordings for mp4_skim) with tools the
# project already uses: gzip gives each ZIP entry's deflate data and CRC-32, printf writes
# the headers, ffmpeg encodes the recordings. Run again only to change them; the outputs
# are kept in the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# zip_archive OUT METHOD NAME CONTENT [NAME CONTENT]...: METHOD 0 stores, 8 deflates.
zip_archive() {
  local out=$1 method=$2
  shift 2
  local central=$work/central offset=0 count=0
  : >"$out"
  : >"$central"
  while (($#)); do
    local name=$1 content=$2
    shift 2
    printf '%s' "$content" >"$work/plain"
    gzip -n -9 -c "$work/plain" >"$work/gz"
    local gz_size usize csize
    gz_size=$(stat -c %s "$work/gz")
    usize=$(stat -c %s "$work/plain")
    tail -c 8 "$work/gz" | head -c 4 >"$work/crc"
    if ((method == 8)); then
      # A gzip member without a name: 10 header bytes, raw deflate, 8 trailer bytes.
      tail -c +11 "$work/gz" | head -c $((gz_size - 18)) >"$work/data"
    else
      cp "$work/plain" "$work/data"
    fi
    csize=$(stat -c %s "$work/data")
    {
      le32 $((0x04034b50)); le16 20; le16 0; le16 "$method"; le16 0; le16 33
      cat "$work/crc"; le32 "$csize"; le32 "$usize"; le16 ${#name}; le16 0
      printf '%s' "$name"; cat "$work/data"
    } >>"$out"
    {
      le32 $((0x02014b50)); le16 20; le16 20; le16 0; le16 "$method"; le16 0; le16 33
      cat "$work/crc"; le32 "$csize"; le32 "$usize"; le16 ${#name}; le16 0; le16 0
      le16 0; le16 0; le32 0; le32 "$offset"; printf '%s' "$name"
    } >>"$central"
    offset=$(stat -c %s "$out")
    count=$((count + 1))
  done
  local central_size
  central_size=$(stat -c %s "$central")
  cat "$central" >>"$out"
  { le32 $((0x06054b50)); le16 0; le16 0; le16 "$count"; le16 "$count"
    le32 "$central_size"; le32 "$offset"; le16 0; } >>"$out"
}

types='<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/></Types>'
package_rels='<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/></Relationships>'
presentation='<?xml version="1.0"?><p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>'
outside_rels='<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="http://example.com/p.png" TargetMode="External"/></Relationships>'

decks=$here/corpus/pptx_check
mkdir -p "$decks"
zip_archive "$decks/stored.pptx" 0 '[Content_Types].xml' "$types" _rels/.rels "$package_rels" \
  ppt/presentation.xml "$presentation"
zip_archive "$decks/deflated.pptx" 8 '[Content_Types].xml' "$types" _rels/.rels "$package_rels" \
  ppt/presentation.xml "$presentation"
zip_archive "$decks/outside-picture.pptx" 0 ppt/presentation.xml "$presentation" \
  ppt/slides/_rels/slide1.xml.RELS "$outside_rels"
zip_archive "$decks/unsafe-name.pptx" 0 ppt/presentation.xml "$presentation" ../escape.xml x

recordings=$here/corpus/mp4_skim
mkdir -p "$recordings"
encode() {
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i color=black:s=16x16:r=2:d=1 \
    -c:v libx264 -preset ultrafast -x264-params log-level=none "$@"
}
encode -movflags +faststart "$recordings/moov-first.mp4"
encode -movflags frag_keyframe+empty_moov "$recordings/fragmented.mp4"
# A recording cut off by a kill: the media box is unfinished and no index follows.
encode "$work/whole.mp4"
head -c 200 "$work/whole.mp4" >"$recordings/cut-off.mp4"
