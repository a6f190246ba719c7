import {
  distinctFolderName,
  historyEntry,
  isSafeName,
  meetingFolderName,
  metadataWithGroup,
  newMetadata,
  parseGroups,
  recentEntries,
  sortHistory,
  withMeetingIn,
  type HistoryEntry,
} from './logic';

const entry = (folder: string, date = ''): HistoryEntry => ({ folder, title: folder, date, size: 0 });

test('a meeting folder is named after the local date and minute', () => {
  expect(meetingFolderName(new Date(2024, 2, 5, 9, 7, 59))).toBe('2024-03-05_0907');
});

test('a folder name already taken gets the first free "-n" suffix', async () => {
  const taken = new Set(['2024-03-05_0907', '2024-03-05_0907-2']);
  expect(await distinctFolderName('2024-03-05_0907', async (n) => taken.has(n))).toBe('2024-03-05_0907-3');
  expect(await distinctFolderName('2024-03-05_0908', async (n) => taken.has(n))).toBe('2024-03-05_0908');
});

test.each([
  ['2024-03-05_0907', true],
  ['2024-03-05_0907-2', true],
  ['..', false],
  ['.', false],
  ['', false],
  ['a/b', false],
  ['a\\b', false],
  ['line\nbreak', false],
  [42, false],
])('the name %j may name a folder: %s', (name, safe) => {
  expect(isSafeName(name)).toBe(safe);
});

// Linux allows 255 bytes of UTF-8 in one name; String.length counts UTF-16 units.
test.each([
  ['255 ASCII characters', 'a'.repeat(255), true],
  ['256 ASCII characters', 'a'.repeat(256), false],
  ['127 two-byte characters (254 bytes)', 'é'.repeat(127), true],
  ['128 two-byte characters (256 bytes)', 'é'.repeat(128), false],
  ['63 four-byte characters (252 bytes)', '\u{1D49C}'.repeat(63), true],
  ['100 four-byte characters (400 bytes, 200 UTF-16 units)', '\u{1D49C}'.repeat(100), false],
  ['85 three-byte characters and one more byte (256 bytes)', '日'.repeat(85) + 'a', false],
])('a name of %s may name a folder: %s', (_name, name, safe) => {
  expect(isSafeName(name)).toBe(safe);
});

describe('the library list', () => {
  test('metadata fields fall back to the folder name, no date and size 0', () => {
    expect(historyEntry('f', { title: '', date: 5, size: 'big' })).toEqual({ folder: 'f', title: 'f', date: '', size: 0 });
    expect(historyEntry('f', null)).toEqual({ folder: 'f', title: 'f', date: '', size: 0 });
    expect(historyEntry('f', { title: 'T', date: '2024-01-01T00:00:00.000Z', size: 12 })).toEqual({
      folder: 'f',
      title: 'T',
      date: '2024-01-01T00:00:00.000Z',
      size: 12,
    });
  });

  test('latest first, undated last, equal dates in listing order', () => {
    const sorted = sortHistory([
      entry('none-1'),
      entry('old', '2024-01-01T00:00:00.000Z'),
      entry('same-1', '2024-02-01T00:00:00.000Z'),
      entry('none-2'),
      entry('new', '2024-03-01T00:00:00.000Z'),
      entry('same-2', '2024-02-01T00:00:00.000Z'),
    ]);
    expect(sorted.map((e) => e.folder)).toEqual(['new', 'same-1', 'same-2', 'old', 'none-1', 'none-2']);
  });

  test('"Recent" holds the 15 latest ungrouped meetings; grouped ones do not count', () => {
    const history = Array.from({ length: 20 }, (_, i) => entry(`m${i}`));
    const groups = [{ name: 'G', folder: 'g', meetings: ['m0', 'm3'] }];
    const recent = recentEntries(history, groups).map((e) => e.folder);
    expect(recent).toHaveLength(15);
    expect(recent[0]).toBe('m1');
    expect(recent.at(-1)).toBe('m16');
    expect(recent).not.toContain('m3');
  });
});

describe('library files', () => {
  test('new metadata: keys in order, 2-space indentation, no final line feed', () => {
    expect(newMetadata('Sync', new Date('2024-03-05T08:07:11.482Z'), 2048, 7)).toBe(
      '{\n  "title": "Sync",\n  "date": "2024-03-05T08:07:11.482Z",\n  "size": 2048,\n  "slides": 7\n}',
    );
  });

  test('a deck made from a recording names it in a last key, which the group mirror keeps', () => {
    const text = newMetadata('Sync', new Date('2024-03-05T08:07:11.482Z'), 2048, 7, 'vantiro_rec_1709626031482.mp4');
    expect(text).toBe(
      '{\n  "title": "Sync",\n  "date": "2024-03-05T08:07:11.482Z",\n  "size": 2048,\n  "slides": 7,\n  "recording_file": "vantiro_rec_1709626031482.mp4"\n}',
    );
    expect(historyEntry('f', JSON.parse(metadataWithGroup(text, 'team'))).recording).toBe('vantiro_rec_1709626031482.mp4');
  });

  test.each([
    ['old metadata without the key', {}, undefined],
    ['a recording file name', { recording_file: 'vantiro_rec_5.mp4' }, 'vantiro_rec_5.mp4'],
    ['a path instead of a name', { recording_file: '../../.ssh/id_rsa' }, undefined],
    ['not a text', { recording_file: 5 }, undefined],
  ])('the recording a deck was made from: %s', (_name, extra, recording) => {
    const parsed = historyEntry('f', { title: 'T', date: 'd', size: 1, slides: 2, ...extra });
    expect(parsed).toMatchObject({ folder: 'f', title: 'T', date: 'd', size: 1 });
    expect(parsed.recording).toBe(recording);
  });

  test('the group key is appended at the end, kept in place, or removed', () => {
    const stored = '{"title":"T","date":"d","size":1,"slides":2,"extra":true}';
    const grouped = metadataWithGroup(stored, 'team');
    expect(grouped).toBe('{\n  "title": "T",\n  "date": "d",\n  "size": 1,\n  "slides": 2,\n  "extra": true,\n  "group": "team"\n}');
    expect(Object.keys(JSON.parse(metadataWithGroup(grouped, 'other')))).toEqual(['title', 'date', 'size', 'slides', 'extra', 'group']);
    expect(metadataWithGroup(grouped, null)).toBe('{\n  "title": "T",\n  "date": "d",\n  "size": 1,\n  "slides": 2,\n  "extra": true\n}');
    expect(() => metadataWithGroup('[1]', null)).toThrow();
  });

  test('groups of the wrong shape and meeting names that could leave the library are dropped', () => {
    const text = JSON.stringify([
      { name: 'Team', folder: 'team', meetings: ['2024-03-05_0907', '../../.ssh', 7, '..', '\u{1D49C}'.repeat(100)] },
      { name: 'No meetings', folder: 'none' },
      { name: 3, folder: 'bad' },
      'junk',
    ]);
    expect(parseGroups(text)).toEqual([
      { name: 'Team', folder: 'team', meetings: ['2024-03-05_0907'] },
      { name: 'No meetings', folder: 'none', meetings: [] },
    ]);
    expect(() => parseGroups('{}')).toThrow();
  });

  test('moving a meeting takes it out of every group and appends it to every group of the slug', () => {
    const groups = [
      { name: 'A', folder: 'a', meetings: ['x', 'm'] },
      { name: 'B', folder: 'b', meetings: ['y'] },
      { name: 'B again', folder: 'b', meetings: [] },
    ];
    expect(withMeetingIn(groups, 'm', 'b').map((g) => g.meetings)).toEqual([['x'], ['y', 'm'], ['m']]);
  });
});
