import { validateSignIn } from './logic';

test.each([
  ['login', '', 'secret', 'Email and password required'],
  ['login', 'a@b.c', '', 'Email and password required'],
  ['signup', '', '', 'Email and password required'],
  ['signup', 'a@b.c', '1234567', 'Password must be at least 8 characters'],
  ['signup', 'a@b.c', '12345678', null],
  ['login', 'a@b.c', '1234567', null],
  ['login', ' ', ' ', null],
] as const)('%s with %j / %j gives %j', (mode, email, password, message) => {
  expect(validateSignIn(mode, email, password)).toBe(message);
});
