import { screen } from '@testing-library/preact';
import { useAccount } from '../features/account/store';
import { useCloud } from '../features/cloud/store';
import { useNavigation } from '../features/navigation/store';
import type { BodyFirst } from '../platform/service';
import { JSON_LIMIT_MS, ServiceTimeoutError } from '../platform/http';
import {
  bodyFirst,
  fakeCommands,
  fakeDeepLinks,
  fakeDialogs,
  fakeService,
  fakeServiceNetwork,
  jsonResponse,
  neverAnswers,
  reply,
} from '../test/fakes';
import { advance, deferred, renderApp, settle } from '../test/render';
import { parseDeepLink } from './deepLinks';

describe('parseDeepLink', () => {
  test.each([
    ['vantiro://verify?token=abc', { kind: 'verify', token: 'abc' }],
    ['vantiro://verify?token=a%2Bb%20c', { kind: 'verify', token: 'a+b c' }],
    ['vantiro://verify', { kind: 'ignored' }],
    ['vantiro://verify?token=', { kind: 'ignored' }],
    ['vantiro://teams-connected', { kind: 'connected', provider: 'teams' }],
    ['vantiro://webex-connected?x=1', { kind: 'connected', provider: 'webex' }],
    ['vantiro://zoom-connected', { kind: 'ignored' }],
    ['https://verify/?token=abc', { kind: 'ignored' }],
    ['other://verify?token=abc', { kind: 'ignored' }],
  ])('%s', (url, link) => {
    expect(parseDeepLink(url)).toEqual(link);
  });

  test('text that is not a URL throws', () => {
    expect(() => parseDeepLink('not a url')).toThrow();
  });
});

async function start(storedKey: string | null, extra: Parameters<typeof fakeCommands>[0] = {}) {
  const links = fakeDeepLinks();
  const commands = fakeCommands({ get_api_key: () => storedKey, detect_meeting_apps: () => [], ...extra });
  const app = await renderApp();
  return { ...app, links, commands };
}

describe('verification links', () => {
  test('a good token shows "Verifying...", stores the key and opens the main screen', async () => {
    const answer = deferred<BodyFirst>();
    const verify = vi.fn(() => answer.promise);
    fakeService({ verify, credits: async () => reply(200, {}) });
    const { links, commands } = await start(null, { save_api_key: () => null });

    links.emit(['vantiro://verify?token=t%2F1']);
    await settle();
    expect(verify).toHaveBeenCalledWith('t/1');
    expect(screen.getByText('Verifying...')).toBeInTheDocument();

    answer.resolve(bodyFirst(200, { api_key: 'key-7' }));
    await settle();
    expect(commands.argsOf('save_api_key')).toEqual([{ apiKey: 'key-7' }]);
    expect(useAccount.getState()).toMatchObject({ apiKey: 'key-7', verifying: false });
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
  });

  test.each([
    [bodyFirst(400, { error: 'Token expired' }), 'Token expired'],
    [bodyFirst(400, {}), 'Verification failed'],
    [bodyFirst(200, {}), 'Verification failed'],
  ])('a rejected link (%j) shows an alert and returns to the screen it left', async (answer, message) => {
    const alert = vi.fn();
    fakeDialogs({ alert });
    fakeService({ verify: async () => answer });
    const { links } = await start(null);
    links.emit(['vantiro://verify?token=abc']);
    await settle();
    expect(alert).toHaveBeenCalledWith(message);
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
  });

  test('a rejected link while signed in leaves the main screen in place', async () => {
    fakeDialogs({ alert: vi.fn() });
    fakeService({ verify: async () => bodyFirst(400, { error: 'Token expired' }), credits: async () => reply(200, {}) });
    const { links } = await start('key-1');
    links.emit(['vantiro://verify?token=abc']);
    await settle();
    expect(useAccount.getState().apiKey).toBe('key-1');
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
  });

  test('a new key drops the previous account\'s user id until the service names the new one', async () => {
    const credits = vi.fn(async (key: string) => (key === 'key-1' ? reply(200, { user_id: 'u-1' }) : reply(500, {})));
    fakeService({ verify: async () => bodyFirst(200, { api_key: 'key-2' }), credits });
    const { links } = await start('key-1', { save_api_key: () => null });
    expect(useAccount.getState().userId).toBe('u-1');
    links.emit(['vantiro://verify?token=abc']);
    await settle();
    expect(credits).toHaveBeenLastCalledWith('key-2');
    expect(useAccount.getState()).toMatchObject({ apiKey: 'key-2', userId: null });
  });

  test('a link without a token does nothing', async () => {
    // Neither the service nor the alert has a handler: using either fails the test.
    const { links } = await start(null);
    links.emit(['vantiro://verify', 'vantiro://verify?token=']);
    await settle();
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
  });

  test('a bad first URL is logged and the next one is still handled', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeService({ verify: async () => bodyFirst(200, { api_key: 'key-2' }), credits: async () => reply(200, {}) });
    const { links } = await start(null, { save_api_key: () => null });
    links.emit(['::not a url::', 'vantiro://verify?token=abc']);
    await settle();
    expect(log).toHaveBeenCalledWith('Deep-link handler error:', expect.any(Error));
    expect(useAccount.getState().apiKey).toBe('key-2');
  });

  test('a verification answer that is not JSON is logged and the flag cleared', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeService({ verify: () => Promise.reject(new SyntaxError('Unexpected token <')) });
    const { links } = await start(null);
    links.emit(['vantiro://verify?token=abc']);
    await settle();
    expect(log).toHaveBeenCalledWith('Deep-link handler error:', expect.any(SyntaxError));
    expect(useAccount.getState().verifying).toBe(false);
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
  });
});

describe('a service that does not answer', () => {
  test('a verification gives up after the time limit and the links after it are still handled', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeServiceNetwork({
      'GET /verify?token=hangs': neverAnswers,
      'GET /verify?token=good': () => jsonResponse(200, { api_key: 'key-2' }),
      'GET /credits': () => jsonResponse(200, {}),
    });
    const { links, commands } = await start(null, { save_api_key: () => null });
    links.emit(['vantiro://verify?token=hangs']);
    links.emit(['vantiro://verify?token=good']);
    await advance(JSON_LIMIT_MS - 1);
    expect(screen.getByText('Verifying...')).toBeInTheDocument();
    expect(commands.names()).not.toContain('save_api_key');

    await advance(1);
    expect(log).toHaveBeenCalledWith('Deep-link handler error:', expect.any(ServiceTimeoutError));
    expect(commands.argsOf('save_api_key')).toEqual([{ apiKey: 'key-2' }]);
    expect(useAccount.getState()).toMatchObject({ apiKey: 'key-2', verifying: false });
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
  });
});

describe('connected-account links', () => {
  test.each([
    ['vantiro://teams-connected', 'Microsoft Teams connected.', 'teams'],
    ['vantiro://webex-connected', 'Webex connected.', 'webex'],
  ] as const)('%s opens the cloud view and checks the connections again', async (url, message, provider) => {
    const status = vi.fn(async (_key: string, p: string) =>
      reply(200, { connected: p === provider, email: 'ana@example.com' }),
    );
    fakeService({ credits: async () => reply(200, {}), integrationStatus: status, jobs: async () => reply(200, { jobs: [] }) });
    const { links } = await start('key-1');

    links.emit([url]);
    await settle();
    expect(useNavigation.getState().view).toBe('cloud');
    expect(screen.getByRole('status')).toHaveTextContent(message);
    // Opening the panel asks once; the link asks again half a second later.
    expect(status).toHaveBeenCalledTimes(2);

    await advance(499);
    expect(status).toHaveBeenCalledTimes(2);
    await advance(1);
    expect(status).toHaveBeenCalledTimes(4);
    expect(useCloud.getState().connections[provider]).toEqual({ connected: true, email: 'ana@example.com' });
  });
});
