import { cutToUtf8Bytes, utf8Length } from './names';

test.each([
  ['ASCII', 'abc', 2, 'ab'],
  ['a two-byte character that does not fit whole', 'aé', 2, 'a'],
  ['a two-byte character that fits exactly', 'aé', 3, 'aé'],
  ['a four-byte character is never split into its surrogates', 'a\u{1F600}b', 4, 'a'],
  ['a four-byte character that fits', 'a\u{1F600}b', 5, 'a\u{1F600}'],
  ['nothing fits', '日本', 2, ''],
  ['all fits', '日本', 6, '日本'],
])('cutting %s', (_name, text, maxBytes, cut) => {
  const result = cutToUtf8Bytes(text, maxBytes);
  expect(result).toBe(cut);
  expect(utf8Length(result)).toBeLessThanOrEqual(maxBytes);
});
