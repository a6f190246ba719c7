import { box, complete, first, ftyp, moov } from '../../test/mp4';
import { mp4Length } from './mp4Length';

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
