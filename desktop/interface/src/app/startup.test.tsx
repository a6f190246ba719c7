import { render, screen } from '@testing-library/preact';
import { act } from '@testing-library/preact';
import { lookUpStoredKey, lookUpStoredKeyNow } from '../features/account/actions';
import { App } from './App';
import { setApiKey, useAccount } from '../features/account/store';
import { bodyFirst, fakeCommands, fakeDeepLinks, fakeService, reply } from '../test/fakes';
import { deferred, renderApp, settle } from '../test/render';

describe('start-up', () => {
  test('draws nothing until the stored key is known, then the main screen', async () => {
    fakeDeepLinks();
    const lookup = deferred<string | null>();
    const commands = fakeCommands({ get_api_key: () => lookup.promise, detect_meeting_apps: () => [] });
    const credits = vi.fn(async () => reply(200, { user_id: 'u-123', email: 'ana@example.com' }));
    fakeService({ credits });

    const { container } = await renderApp();
    expect(container).toBeEmptyDOMElement();

    lookup.resolve('key-1');
    await settle();
    expect(screen.getByRole('button', { name: 'New' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
    expect(screen.getByText('Auto-record: Off')).toBeInTheDocument();
    expect(screen.getByText('Desktop v0.1.0')).toBeInTheDocument();
    expect(credits).toHaveBeenCalledWith('key-1');
    expect(useAccount.getState()).toMatchObject({ userId: 'u-123', email: 'ana@example.com', ready: true });
    expect(commands.names()).toContain('detect_meeting_apps');
  });

  test('a key lookup started before the first render is the only one, and its answer leads', async () => {
    fakeDeepLinks();
    const lookup = deferred<string | null>();
    const commands = fakeCommands({ get_api_key: () => lookup.promise, detect_meeting_apps: () => [] });
    fakeService({ credits: async () => reply(200, { user_id: 'u-123', email: 'ana@example.com' }) });

    const asked = lookUpStoredKey();
    const { container } = await renderApp({ storedKeyAsked: true });
    expect(container).toBeEmptyDOMElement();

    lookup.resolve('key-1');
    await act(async () => {
      await asked;
    });
    await settle();
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
    expect(commands.names().filter((name) => name === 'get_api_key')).toHaveLength(1);
  });

  test.each([
    ['a stored key', () => 'key-1', 'New meeting'],
    ['no stored key', () => null, 'Vantiro'],
  ])('with %s answered at once, the very first render shows its screen', (_name, answer, heading) => {
    fakeDeepLinks();
    const commands = fakeCommands({ get_api_key: answer, detect_meeting_apps: () => [] });
    fakeService({ credits: async () => reply(200, { user_id: 'u-123', email: 'ana@example.com' }) });

    lookUpStoredKeyNow();
    expect(useAccount.getState().ready).toBe(true);
    render(<App storedKeyAsked />);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(commands.names().filter((name) => name === 'get_api_key')).toHaveLength(1);
  });

  test('a key lookup answered at once that fails is logged and leads to the sign-in screen', () => {
    fakeDeepLinks();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeCommands({
      get_api_key: () => {
        throw new Error('keyring locked');
      },
      detect_meeting_apps: () => [],
    });
    lookUpStoredKeyNow();
    render(<App storedKeyAsked />);
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(log).toHaveBeenCalledWith('get_api_key failed:', expect.objectContaining({ message: 'keyring locked' }));
    expect(useAccount.getState()).toMatchObject({ apiKey: null, ready: true });
  });

  test('without a stored key the sign-in screen shows', async () => {
    fakeDeepLinks();
    fakeCommands({ get_api_key: () => null, detect_meeting_apps: () => [] });
    await renderApp();
    expect(screen.getByRole('heading', { name: 'Vantiro' })).toBeInTheDocument();
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Email')).toHaveFocus();
  });

  test('a failing key lookup is logged and leads to the sign-in screen', async () => {
    fakeDeepLinks();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeCommands({
      get_api_key: () => Promise.reject(new Error('keyring locked')),
      detect_meeting_apps: () => [],
    });
    await renderApp();
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(log).toHaveBeenCalledWith('get_api_key failed:', expect.objectContaining({ message: 'keyring locked' }));
    expect(useAccount.getState().ready).toBe(true);
  });

  test('the detection loop runs while signed out too', async () => {
    fakeDeepLinks();
    const detect = vi.fn(() => ['Zoom']);
    fakeCommands({ get_api_key: () => null, detect_meeting_apps: detect });
    await renderApp();
    expect(detect).toHaveBeenCalled();
  });
});

describe('account lookup', () => {
  function signedIn() {
    fakeDeepLinks();
    fakeCommands({ get_api_key: () => 'key-1', detect_meeting_apps: () => [] });
  }

  test('a failure status changes nothing', async () => {
    signedIn();
    fakeService({ credits: async () => reply(401, { error: 'bad key' }) });
    await renderApp();
    expect(useAccount.getState()).toMatchObject({ userId: null, email: null });
  });

  test('a user id that is not one plain folder name is refused and logged', async () => {
    signedIn();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeService({ credits: async () => reply(200, { user_id: '../../etc', email: 'ana@example.com' }) });
    await renderApp();
    expect(useAccount.getState()).toMatchObject({ userId: null, email: 'ana@example.com' });
    expect(log).toHaveBeenCalledWith('user_id fetch failed:', expect.any(Error));
  });

  test('a network failure is logged without the key', async () => {
    signedIn();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeService({ credits: () => Promise.reject(new TypeError('Load failed')) });
    await renderApp();
    expect(log).toHaveBeenCalledWith('user_id fetch failed:', expect.any(TypeError));
    expect(JSON.stringify(log.mock.calls)).not.toContain('key-1');
  });

  test.each([
    ['another key whose lookup fails', 'key-2', reply(500, {}), { userId: null, email: null }],
    ['another key whose account has no e-mail', 'key-2', reply(200, { user_id: 'u-2' }), { userId: 'u-2', email: null }],
    ['no key (signed out)', null, null, { userId: null, email: null }],
  ])('changing to %s drops the previous account\'s e-mail', async (_name, key, answer, account) => {
    signedIn();
    fakeService({
      credits: async (k) => (k === 'key-1' ? reply(200, { user_id: 'u-1', email: 'ana@example.com' }) : answer!),
    });
    await renderApp();
    expect(useAccount.getState()).toMatchObject({ userId: 'u-1', email: 'ana@example.com' });
    act(() => setApiKey(key));
    await settle();
    expect(useAccount.getState()).toMatchObject(account);
  });

  test('signing in later looks the account up for the new key', async () => {
    fakeDeepLinks();
    fakeCommands({ get_api_key: () => null, detect_meeting_apps: () => [], save_api_key: () => null });
    const credits = vi.fn(async () => reply(200, { user_id: 'u-9' }));
    fakeService({ login: async () => bodyFirst(200, { api_key: 'key-9' }), credits });
    const { user } = await renderApp();
    await user.type(screen.getByPlaceholderText('Email'), 'ana@example.com');
    await user.type(screen.getByPlaceholderText('Password'), 'secret');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    await settle();
    expect(credits).toHaveBeenCalledWith('key-9');
    expect(useAccount.getState().userId).toBe('u-9');
  });
});
