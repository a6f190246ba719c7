import { recordingFileInFolder, recordingFileName, recordingStart } from './recorderFiles';

describe('the recordings folder', () => {
  test('recording file names carry the time in milliseconds', () => {
    expect(recordingFileName(1717000000123)).toBe('vantiro_rec_1717000000123.mp4');
  });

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
});
