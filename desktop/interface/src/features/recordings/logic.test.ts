import { recordingLength, recordingSize, unsavedRecordings } from './logic';

describe('the recordings list', () => {
  test('only unsaved recorder files that are not being written, newest first', () => {
    const names = ['vantiro_rec_2.mp4', 'vantiro_rec_10.mp4', 'notes.txt', 'vantiro_rec_3.mp4', 'vantiro_rec_7.mp4'];
    expect(unsavedRecordings(names, new Set(['vantiro_rec_3.mp4']), 'vantiro_rec_10.mp4').map((r) => r.file)).toEqual([
      'vantiro_rec_7.mp4',
      'vantiro_rec_2.mp4',
    ]);
  });

  test.each([
    [{ seconds: 3725.4, size: 44_564_480 }, '1:02:05', '42.5 MB'],
    [{ seconds: 0.4, size: 0 }, '00:00', '0.0 MB'],
    [{ seconds: null, size: null }, '—', '—'],
  ])('length and size of %o read %s and %s', (facts, length, size) => {
    const entry = { file: 'vantiro_rec_1.mp4', startedMs: 1, ...facts };
    expect(recordingLength(entry)).toBe(length);
    expect(recordingSize(entry)).toBe(size);
  });
});
