import { accountLabel, chipLabel, numberFromField } from './logic';
import { libraryRoot } from '../account/libraryRoot';
import { safeUserId } from '../account/logic';

test.each([
  ['', 0],
  ['0', 0],
  ['45', 45],
  ['500', 500],
  ['abc', 0],
])('number field text %j gives %j', (text, value) => {
  expect(numberFromField(text)).toBe(value);
});

test.each([
  ['professional', 'Professional'],
  ['dark', 'Dark'],
  ['', ''],
])('chip %j reads %j', (value, label) => {
  expect(chipLabel(value)).toBe(label);
});

test.each([
  ['ana@example.com', 'u-1234567890', 'ana@example.com'],
  [null, 'u-1234567890', 'User u-123456...'],
  [null, 'abc', 'User abc...'],
  [null, null, '—'],
])('account %j / %j reads %j', (email, userId, label) => {
  expect(accountLabel(email, userId)).toBe(label);
});

test.each([
  [null, 'Vantiro/meetings'],
  ['u-42', 'Vantiro/users/u-42/meetings'],
])('library root for user %j is %j', (userId, root) => {
  expect(libraryRoot(userId)).toBe(root);
});

test.each([
  ['u-42', 'u-42'],
  [42, '42'],
  ['', null],
  ['.', null],
  ['..', null],
  ['a/b', null],
  ['a\\b', null],
  ['a\nb', null],
  [true, null],
  [null, null],
  [1.5, null],
  ['é'.repeat(100), 'é'.repeat(100)],
  ['é'.repeat(101), null],
  // 240 bytes in 120 UTF-16 units.
  ['\u{1D49C}'.repeat(60), null],
])('user id %j is taken as %j', (value, id) => {
  expect(safeUserId(value)).toBe(id);
});
