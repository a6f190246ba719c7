import { mp4Length } from './mp4Length';

// Hand-built boxes in the recorder's shape: ftyp, a moov without samples (video at
// 15360 units a second, audio at 48000), then moof + mdat fragments.

function u32(n: number): number[] {
  return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
}

function u64(n: number): number[] {
  return [...u32(Math.floor(n / 2 ** 32)), ...u32(n >>> 0)];
}

function box(type: string, ...parts: number[][]): number[] {
  const payload = parts.flat();
  return [...u32(8 + payload.length), ...[...type].map((c) => c.charCodeAt(0)), ...payload];
}

/** A full box: version and flags before the fields. */
function full(type: string, version: number, flags: number, ...fields: number[][]): number[] {
  return box(type, [version, (flags >>> 16) & 0xff, (flags >>> 8) & 0xff, flags & 0xff], ...fields);
}

const VIDEO = 1;
const SYSTEM = 2;

function trak(id: number, timescale: number): number[] {
  return box(
    'trak',
    full('tkhd', 0, 3, u32(0), u32(0), u32(id), u32(0), u32(0)),
    box('mdia', full('mdhd', 0, 0, u32(0), u32(0), u32(timescale), u32(0), u32(0))),
  );
}

function moov(options: { mehd?: number; mvhdDuration?: number } = {}): number[] {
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
function fragment(seq: number, videoStart: number, videoDurations: number[], audioStart: number, audioSamples: number): number[] {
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

const ftyp = box('ftyp', [...'iso5'].map((c) => c.charCodeAt(0)), u32(512));

// Fragment 1: 2 s of video (2 × 15360); 94 audio blocks of 1024, ending later (2.0053 s).
// Fragment 2: video on to 3.5 s; 70 more audio blocks, ending earlier (3.4987 s).
const first = fragment(1, 0, [15360, 15360], 0, 94);
const second = fragment(2, 30720, [15360, 7680], 96256, 70);
const complete = new Uint8Array([...ftyp, ...moov(), ...first, ...second]);

describe('the length of a recording', () => {
  test('a complete fragmented file lasts to the end of its longest track', () => {
    expect(mp4Length(complete).fromFragments).toBeCloseTo((30720 + 15360 + 7680) / 15360, 6);
    expect(mp4Length(complete).fromHeader).toBeNull();
  });

  test.each([
    ['inside the last mdat', complete.length - 10],
    ['inside the last moof', [...ftyp, ...moov(), ...first].length + 40],
    ['right after the last moof', complete.length - box('mdat', new Array(64).fill(7)).length],
  ])('a file cut off %s lasts to the end of its last complete fragment', (_where, cut) => {
    // In the first fragment the audio reaches furthest.
    expect(mp4Length(complete.subarray(0, cut)).fromFragments).toBeCloseTo((94 * 1024) / 48000, 6);
  });

  test('a file cut off before its first fragment has no length yet', () => {
    expect(mp4Length(new Uint8Array([...ftyp, ...moov(), ...first.slice(0, 30)]))).toEqual({
      fromHeader: null,
      fromFragments: null,
    });
  });

  test('the movie header gives the length when the whole file is not at hand', () => {
    const head = new Uint8Array([...ftyp, ...moov({ mehd: 3498 }), ...first.slice(0, 50)]);
    expect(mp4Length(head).fromHeader).toBeCloseTo(3.498, 6);
    expect(mp4Length(new Uint8Array([...ftyp, ...moov({ mvhdDuration: 61000 })])).fromHeader).toBe(61);
  });

  test.each([
    ['nothing', new Uint8Array(0)],
    ['not an MP4 file', new TextEncoder().encode('hello, this is not a movie at all')],
    ['a box claiming less than its header', new Uint8Array([0, 0, 0, 4, 0x6d, 0x6f, 0x6f, 0x76])],
    ['fragments without a moov', new Uint8Array([...ftyp, ...first])],
  ])('%s gives no length', (_name, bytes) => {
    expect(mp4Length(bytes)).toEqual({ fromHeader: null, fromFragments: null });
  });
});
