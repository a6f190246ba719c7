import { screen } from '@testing-library/preact';
import { useAccount } from '../account/store';
import { JSON_LIMIT_MS } from '../../platform/http';
import { bodyFirst, fakeCommands, fakeDeepLinks, fakeService, fakeServiceNetwork, neverAnswers, reply } from '../../test/fakes';
import { advance, deferred, renderApp, settle } from '../../test/render';
import type { BodyFirst } from '../../platform/service';

type Mode = 'login' | 'signup';

async function signInScreen(commands: Parameters<typeof fakeCommands>[0] = {}) {
  fakeDeepLinks();
  const log = fakeCommands({ get_api_key: () => null, detect_meeting_apps: () => [], ...commands });
  const app = await renderApp();
  return { ...app, log };
}

async function submit(user: Awaited<ReturnType<typeof signInScreen>>['user'], mode: Mode, email: string, password: string) {
  if (mode === 'signup') await user.click(screen.getByRole('button', { name: 'Create an account' }));
  if (email) await user.type(screen.getByPlaceholderText('Email'), email);
  if (password) await user.type(screen.getByPlaceholderText('Password'), password);
  await user.click(screen.getByRole('button', { name: mode === 'login' ? 'Sign in' : 'Create account' }));
  await settle();
}

describe('messages that stop a submission before anything is sent', () => {
  test.each([
    ['login', '', 'password', 'Email and password required'],
    ['login', 'ana@example.com', '', 'Email and password required'],
    ['signup', '', 'password1', 'Email and password required'],
    ['signup', 'ana@example.com', '1234567', 'Password must be at least 8 characters'],
  ] as const)('%s with e-mail %j and password %j', async (mode, email, password, message) => {
    const { user } = await signInScreen();
    // The service fake has no handlers: any request would fail the test.
    await submit(user, mode, email, password);
    expect(screen.getByRole('alert')).toHaveTextContent(message);
  });

  test('the length rule does not apply to signing in', async () => {
    const login = vi.fn(async () => bodyFirst(401, { error: 'Invalid credentials' }));
    fakeService({ login });
    const { user } = await signInScreen();
    await submit(user, 'login', 'ana@example.com', '1234567');
    expect(login).toHaveBeenCalledWith('ana@example.com', '1234567');
    expect(screen.getByRole('alert')).toHaveTextContent('Invalid credentials');
  });
});

describe('answers of the service', () => {
  test.each<[Mode, BodyFirst, string]>([
    ['login', bodyFirst(401, { error: 'Invalid credentials' }), 'Invalid credentials'],
    ['login', bodyFirst(500, {}), 'Login failed'],
    ['login', bodyFirst(200, {}), 'No API key returned. Verify your email first.'],
    ['login', bodyFirst(200, { api_key: '' }), 'No API key returned. Verify your email first.'],
    ['signup', bodyFirst(409, { error: 'Email already registered' }), 'Email already registered'],
    ['signup', bodyFirst(500, {}), 'Sign up failed'],
  ])('%s answered %j shows %s', async (mode, answer, message) => {
    fakeService(mode === 'login' ? { login: async () => answer } : { register: async () => answer });
    const { user } = await signInScreen();
    await submit(user, mode, 'ana@example.com', 'password1');
    expect(screen.getByRole('alert')).toHaveTextContent(message);
    expect(screen.getByPlaceholderText('Email')).toHaveValue('ana@example.com');
    expect(screen.getByPlaceholderText('Password')).toHaveValue('password1');
    expect(useAccount.getState().apiKey).toBeNull();
  });

  test.each([
    [new TypeError('Load failed'), 'Load failed'],
    [new SyntaxError('Unexpected token < in JSON'), 'Unexpected token < in JSON'],
    [{}, 'Network error'],
  ])('a failure %s shows its own message or "Network error"', async (failure, message) => {
    fakeService({ login: () => Promise.reject(failure) });
    const { user } = await signInScreen();
    await submit(user, 'login', 'ana@example.com', 'password1');
    expect(screen.getByRole('alert')).toHaveTextContent(message);
  });

  test('Enter in the password field submits', async () => {
    const login = vi.fn(async () => bodyFirst(401, {}));
    fakeService({ login });
    const { user } = await signInScreen();
    await user.type(screen.getByPlaceholderText('Email'), 'ana@example.com');
    await user.type(screen.getByPlaceholderText('Password'), 'pw{Enter}');
    await settle();
    expect(login).toHaveBeenCalledWith('ana@example.com', 'pw');
    expect(screen.getByRole('alert')).toHaveTextContent('Login failed');
  });

  test('a key that cannot be stored is not used', async () => {
    fakeService({ login: async () => bodyFirst(200, { api_key: 'key-1' }) });
    const { user } = await signInScreen({ save_api_key: () => Promise.reject(new Error('keyring locked')) });
    await submit(user, 'login', 'ana@example.com', 'password1');
    expect(screen.getByRole('alert')).toHaveTextContent('keyring locked');
    expect(useAccount.getState().apiKey).toBeNull();
  });

  test('a successful sign-in stores the key and shows the main screen', async () => {
    fakeService({
      login: async () => bodyFirst(200, { api_key: 'key-1' }),
      credits: async () => reply(200, {}),
    });
    const { user, log } = await signInScreen({ save_api_key: () => null });
    await submit(user, 'login', 'ana@example.com', 'password1');
    expect(log.argsOf('save_api_key')).toEqual([{ apiKey: 'key-1' }]);
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
  });

  test('the form is disabled and reads "..." while the request runs', async () => {
    const answer = deferred<BodyFirst>();
    fakeService({ login: () => answer.promise });
    const { user } = await signInScreen();
    await submit(user, 'login', 'ana@example.com', 'password1');
    expect(screen.getByRole('button', { name: '...' })).toBeDisabled();
    expect(screen.getByPlaceholderText('Email')).toBeDisabled();
    expect(screen.getByPlaceholderText('Password')).toBeDisabled();
    answer.resolve(bodyFirst(401, {}));
    await settle();
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeEnabled();
  });

  test.each([
    ['login', 'POST /login'],
    ['signup', 'POST /register'],
  ] as const)('a %s the service never answers gives up after the time limit and frees the form', async (mode, route) => {
    fakeServiceNetwork({ [route]: neverAnswers });
    const { user } = await signInScreen();
    await submit(user, mode, 'ana@example.com', 'password1');
    await advance(JSON_LIMIT_MS - 1);
    expect(screen.getByRole('button', { name: '...' })).toBeDisabled();

    await advance(1);
    expect(screen.getByRole('alert')).toHaveTextContent('The service did not answer in time');
    expect(screen.getByRole('button', { name: mode === 'login' ? 'Sign in' : 'Create account' })).toBeEnabled();
    expect(screen.getByPlaceholderText('Email')).toHaveValue('ana@example.com');
  });
});

describe('modes', () => {
  test('signup leads to check-email; back to sign-in empties the fields', async () => {
    const register = vi.fn(async () => bodyFirst(201, {}));
    fakeService({ register });
    const { user } = await signInScreen();
    expect(screen.getByPlaceholderText('Password')).toHaveAttribute('autocomplete', 'current-password');
    await submit(user, 'signup', 'ana@example.com', 'password1');
    expect(register).toHaveBeenCalledWith('ana@example.com', 'password1');
    expect(screen.getByRole('heading', { name: 'Check your email' })).toBeInTheDocument();
    expect(screen.getByText('ana@example.com').tagName).toBe('B');
    expect(screen.getByText(/Click it to complete sign up\. The link will open Vantiro automatically\./)).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Back to sign in' }));
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Email')).toHaveValue('');
    expect(screen.getByPlaceholderText('Password')).toHaveValue('');
    expect(screen.getByPlaceholderText('Email')).toHaveFocus();
  });

  test('switching between login and signup keeps the fields and clears the error', async () => {
    const { user } = await signInScreen();
    await user.type(screen.getByPlaceholderText('Email'), 'ana@example.com');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(screen.getByRole('alert')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Create an account' }));
    expect(screen.getByText('Create your account')).toBeInTheDocument();
    expect(screen.getByText('Already have an account?', { exact: false })).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Password')).toHaveAttribute('autocomplete', 'new-password');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByPlaceholderText('Email')).toHaveValue('ana@example.com');

    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Email')).toHaveValue('ana@example.com');
  });
});
