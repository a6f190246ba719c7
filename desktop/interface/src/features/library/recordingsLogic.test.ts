import { recordingFileInFolder, recordingLength, recordingSize, recordingStart, unsavedRecordings } from './recordings';

describe('the recordings folder', () => {
  test.each([
    ['vantiro_rec_1772697600000.mp4', 1772697600000],
    ['vantiro_rec_.mp4', null],
    ['vantiro_rec_12.mov', null],
    ['my_rec_12.mp4', null],
    ['vantiro_rec_12.mp4.part', null],
    ['vantiro_rec_99999999999999999.mp4', null],
  ])('%s is a recorder file started at %s', (name, start) => {
    expect(recordingStart(name)).toBe(start);
  });

  test.each([
    ['Vantiro/recordings/vantiro_rec_5.mp4', 'vantiro_rec_5.mp4'],
    ['Vantiro/recordings/sub/vantiro_rec_5.mp4', null],
    ['Vantiro/recordings/notes.txt', null],
    ['/mnt/elsewhere/vantiro_rec_5.mp4', null],
    ['Vantiro/recordingsX/vantiro_rec_5.mp4', null],
  ])('%s in the recordings folder is %s', (path, name) => {
    expect(recordingFileInFolder(path)).toBe(name);
  });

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
