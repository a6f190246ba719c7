// Hand-built MP4 boxes in the recorder's shape: ftyp, a moov without samples (video at
// 15360 units a second, audio at 48000), then moof + mdat fragments.

export function u32(n: number): number[] {
  return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
}

export function u64(n: number): number[] {
  return [...u32(Math.floor(n / 2 ** 32)), ...u32(n >>> 0)];
}

export function box(type: string, ...parts: number[][]): number[] {
  const payload = parts.flat();
  return [...u32(8 + payload.length), ...[...type].map((c) => c.charCodeAt(0)), ...payload];
}

/** A full box: version and flags before the fields. */
export function full(type: string, version: number, flags: number, ...fields: number[][]): number[] {
  return box(type, [version, (flags >>> 16) & 0xff, (flags >>> 8) & 0xff, flags & 0xff], ...fields);
}

export const VIDEO = 1;
export const SYSTEM = 2;

export function trak(id: number, timescale: number): number[] {
  return box(
    'trak',
    full('tkhd', 0, 3, u32(0), u32(0), u32(id), u32(0), u32(0)),
    box('mdia', full('mdhd', 0, 0, u32(0), u32(0), u32(timescale), u32(0), u32(0))),
  );
}

export function moov(options: { mehd?: number; mvhdDuration?: number } = {}): number[] {
  return box(
    'moov',
    full('mvhd', 0, 0, u32(0), u32(0), u32(1000), u32(options.mvhdDuration ?? 0)),
    trak(VIDEO, 15360),
    trak(SYSTEM, 48000),
    box(
      'mvex',
      ...(options.mehd !== undefined ? [full('mehd', 1, 0, u64(options.mehd))] : []),
      full('trex', 0, 0, u32(VIDEO), u32(1), u32(1024), u32(0), u32(0)),
      full('trex', 0, 0, u32(SYSTEM), u32(1), u32(1024), u32(0), u32(0)),
    ),
  );
}

/** A fragment: video with per-sample durations, audio with the trex default. */
export function fragment(seq: number, videoStart: number, videoDurations: number[], audioStart: number, audioSamples: number): number[] {
  const moof = box(
    'moof',
    full('mfhd', 0, 0, u32(seq)),
    box(
      'traf',
      full('tfhd', 0, 0x020000, u32(VIDEO)),
      full('tfdt', 1, 0, u64(videoStart)),
      full('trun', 0, 0x000301, u32(videoDurations.length), u32(0), videoDurations.flatMap((d) => [...u32(d), ...u32(100)])),
    ),
    box(
      'traf',
      full('tfhd', 0, 0x020000, u32(SYSTEM)),
      full('tfdt', 0, 0, u32(audioStart)),
      full('trun', 0, 0x000201, u32(audioSamples), u32(0), Array.from({ length: audioSamples }, () => u32(300)).flat()),
    ),
  );
  return [...moof, ...box('mdat', new Array(64).fill(7))];
}

export const ftyp = box('ftyp', [...'iso5'].map((c) => c.charCodeAt(0)), u32(512));

// Fragment 1: 2 s of video (2 × 15360); 94 audio blocks of 1024, ending later (2.0053 s).
// Fragment 2: video on to 3.5 s; 70 more audio blocks, ending earlier (3.4987 s).
export const first = fragment(1, 0, [15360, 15360], 0, 94);
export const second = fragment(2, 30720, [15360, 7680], 96256, 70);
export const complete = new Uint8Array([...ftyp, ...moov(), ...first, ...second]);

/** A file cut off inside its second fragment's media data: it plays for 94 × 1024 / 48000 s. */
export const cutOff = complete.subarray(0, complete.length - 10);

/** A recording made longer by a free box of `padding` bytes after its fragments. */
export function padded(bytes: Uint8Array, padding: number): Uint8Array {
  const out = new Uint8Array(bytes.byteLength + 8 + padding);
  out.set(bytes);
  out.set([...u32(8 + padding), ...[...'free'].map((c) => c.charCodeAt(0))], bytes.byteLength);
  return out;
}
