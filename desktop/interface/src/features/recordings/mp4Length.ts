// The length of an MP4 file from its boxes, for the recordings list. The recorder writes
// fragmented MP4: a moov without samples (track timescales from each mdhd, sample
// defaults from mvex/trex), then moof + mdat pairs. A recording cut off by a kill ends
// somewhere inside a box; it plays up to its last complete fragment, and that is its
// length.

export interface Mp4Length {
  /** Seconds from the movie header (mehd, else a non-zero mvhd duration); null without one. */
  fromHeader: number | null;
  /** Seconds up to the end of the last complete fragment; null without any fragment. */
  fromFragments: number | null;
}

interface Box {
  type: string;
  /** Offset of the payload (after the header). */
  start: number;
  /** Offset just past the box. */
  end: number;
}

/**
 * The boxes between `from` and `to`, in order; the walk stops at the first box that does
 * not fit (a cut-off file) or is malformed. `complete` says whether it reached `to`.
 */
function boxes(view: DataView, from: number, to: number): { list: Box[]; complete: boolean } {
  const list: Box[] = [];
  let at = from;
  while (at + 8 <= to) {
    let size = view.getUint32(at);
    const type = String.fromCharCode(view.getUint8(at + 4), view.getUint8(at + 5), view.getUint8(at + 6), view.getUint8(at + 7));
    let header = 8;
    if (size === 1) {
      if (at + 16 > to) return { list, complete: false };
      size = Number(view.getBigUint64(at + 8));
      header = 16;
    } else if (size === 0) {
      size = to - at;
    }
    if (size < header || at + size > to) return { list, complete: false };
    list.push({ type, start: at + header, end: at + size });
    at += size;
  }
  return { list, complete: at === to };
}

function child(view: DataView, box: Box, type: string): Box | undefined {
  return boxes(view, box.start, box.end).list.find((b) => b.type === type);
}

function children(view: DataView, box: Box, type: string): Box[] {
  return boxes(view, box.start, box.end).list.filter((b) => b.type === type);
}

/** A full box's version and flags, and where its fields start. */
function fullBox(view: DataView, box: Box): { version: number; flags: number; at: number } {
  const word = view.getUint32(box.start);
  return { version: word >>> 24, flags: word & 0xffffff, at: box.start + 4 };
}

/** A 32-bit field, or a 64-bit one in version 1 boxes. */
function versioned(view: DataView, at: number, version: number): number {
  return version === 1 ? Number(view.getBigUint64(at)) : view.getUint32(at);
}

/** Timescale and duration of an mvhd or mdhd (same layout up to the duration). */
function timing(view: DataView, box: Box): { timescale: number; duration: number } {
  const { version, at } = fullBox(view, box);
  const times = version === 1 ? 16 : 8;
  return { timescale: view.getUint32(at + times), duration: versioned(view, at + times + 4, version) };
}

interface TrackInfo {
  timescale: number;
  defaultDuration: number;
}

interface MovieInfo {
  timescale: number;
  headerSeconds: number | null;
  tracks: Map<number, TrackInfo>;
}

function readMoov(view: DataView, moov: Box): MovieInfo {
  const mvhd = child(view, moov, 'mvhd');
  const movie = mvhd ? timing(view, mvhd) : { timescale: 0, duration: 0 };
  const tracks = new Map<number, TrackInfo>();
  for (const trak of children(view, moov, 'trak')) {
    const tkhd = child(view, trak, 'tkhd');
    const mdia = child(view, trak, 'mdia');
    const mdhd = mdia && child(view, mdia, 'mdhd');
    if (!tkhd || !mdhd) continue;
    const { version, at } = fullBox(view, tkhd);
    const trackId = view.getUint32(at + (version === 1 ? 16 : 8));
    tracks.set(trackId, { timescale: timing(view, mdhd).timescale, defaultDuration: 0 });
  }
  let headerSeconds: number | null = null;
  const mvex = child(view, moov, 'mvex');
  if (mvex) {
    for (const trex of children(view, mvex, 'trex')) {
      const { at } = fullBox(view, trex);
      const track = tracks.get(view.getUint32(at));
      if (track) track.defaultDuration = view.getUint32(at + 8);
    }
    const mehd = child(view, mvex, 'mehd');
    if (mehd && movie.timescale > 0) {
      const { version, at } = fullBox(view, mehd);
      const duration = versioned(view, at, version);
      if (duration > 0) headerSeconds = duration / movie.timescale;
    }
  }
  if (headerSeconds === null && movie.timescale > 0 && movie.duration > 0 && movie.duration < 0xffffffff) {
    headerSeconds = movie.duration / movie.timescale;
  }
  return { timescale: movie.timescale, headerSeconds, tracks };
}

/** Where each track of a moof ends, in its own timescale's units. */
function readMoof(view: DataView, moof: Box, movie: MovieInfo, ends: Map<number, number>): Map<number, number> {
  const result = new Map<number, number>();
  for (const traf of children(view, moof, 'traf')) {
    const tfhd = child(view, traf, 'tfhd');
    if (!tfhd) continue;
    const head = fullBox(view, tfhd);
    const trackId = view.getUint32(head.at);
    const track = movie.tracks.get(trackId);
    if (!track) continue;
    let field = head.at + 4;
    if (head.flags & 0x01) field += 8; // base data offset
    if (head.flags & 0x02) field += 4; // sample description index
    const defaultDuration = head.flags & 0x08 ? view.getUint32(field) : track.defaultDuration;
    const tfdt = child(view, traf, 'tfdt');
    let time = result.get(trackId) ?? ends.get(trackId) ?? 0;
    if (tfdt) {
      const { version, at } = fullBox(view, tfdt);
      time = versioned(view, at, version);
    }
    for (const trun of children(view, traf, 'trun')) {
      const run = fullBox(view, trun);
      const count = view.getUint32(run.at);
      let at = run.at + 4;
      if (run.flags & 0x01) at += 4; // data offset
      if (run.flags & 0x04) at += 4; // first sample flags
      const perSample = [0x100, 0x200, 0x400, 0x800].filter((bit) => run.flags & bit).length * 4;
      if (!(run.flags & 0x100)) {
        time += count * defaultDuration;
        continue;
      }
      if (at + count * perSample > trun.end) throw new RangeError('trun runs past its box');
      for (let i = 0; i < count; i += 1, at += perSample) time += view.getUint32(at);
    }
    result.set(trackId, time);
  }
  return result;
}

/**
 * The length of an MP4 file, or of its first bytes. `fromFragments` counts a fragment
 * only when its media data is complete too, so on a cut-off file it gives the playable
 * length; on only the first part of a longer file it is too short, and the caller
 * should look at `fromHeader` instead. A damaged file gives nulls.
 */
export function mp4Length(bytes: Uint8Array): Mp4Length {
  const none: Mp4Length = { fromHeader: null, fromFragments: null };
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let movie: MovieInfo | null = null;
    const ends = new Map<number, number>();
    let pending: Map<number, number> | null = null;
    let fragments = 0;
    for (const box of boxes(view, 0, bytes.byteLength).list) {
      if (box.type === 'moov') movie = readMoov(view, box);
      else if (box.type === 'moof' && movie) pending = readMoof(view, box, movie, ends);
      else if (box.type === 'mdat' && pending) {
        for (const [id, end] of pending) ends.set(id, end);
        pending = null;
        fragments += 1;
      }
    }
    if (!movie) return none;
    let longest: number | null = null;
    if (fragments > 0) {
      for (const [id, end] of ends) {
        const timescale = movie.tracks.get(id)?.timescale ?? 0;
        if (timescale > 0) longest = Math.max(longest ?? 0, end / timescale);
      }
    }
    return { fromHeader: movie.headerSeconds, fromFragments: longest };
  } catch {
    return none;
  }
}
