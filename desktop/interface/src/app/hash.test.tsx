import { act, screen } from '@testing-library/preact';
import { useNavigation } from '../features/navigation/store';
import { viewForHash } from '../features/navigation/hash';
import { fakeCommands, fakeDeepLinks, fakeService, noLevels, reply } from '../test/fakes';
import { renderApp, settle } from '../test/render';

test.each([
  ['#settings', 'settings'],
  ['#record', 'home'],
  ['#cloud', null],
  ['#', null],
  ['', null],
  ['#Settings', null],
])('hash %j selects %j', (hash, view) => {
  expect(viewForHash(hash)).toBe(view);
});

describe('hash navigation', () => {
  async function setHash(hash: string) {
    await act(async () => {
      window.history.replaceState(null, '', `/${hash}`);
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    await settle();
  }

  beforeEach(async () => {
    fakeDeepLinks();
    fakeCommands({ get_api_key: () => 'key-1', detect_meeting_apps: () => [] });
    fakeService({
    credits: async () => reply(200, {}),
    integrationStatus: async () => reply(200, { connected: false }),
    jobs: async () => reply(200, { jobs: [] }),
  });
  });

  test('"#settings" shows the settings and "#record" the home view; the hash is cleared', async () => {
    await renderApp();
    await setHash('#settings');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeInTheDocument();
    expect(window.location.hash).toBe('');
    expect(window.location.href.endsWith('#')).toBe(false);

    await setHash('#record');
    expect(screen.getByRole('heading', { name: 'New meeting' })).toBeInTheDocument();
    expect(window.location.hash).toBe('');
  });

  test('"#record" during a recording only shows the home view', async () => {
    fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [],
      get_recording_levels: noLevels,
      start_recording_capture: ({ filename }) => `/home/ana/Vantiro/recordings/${filename}`,
      start_recording: () => null,
    });
    const { user } = await renderApp();
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await settle();
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    await setHash('#record');
    expect(screen.getByRole('button', { name: /^Stop \(/ })).toBeInTheDocument();
  });

  test('any other hash changes nothing but is cleared too', async () => {
    await renderApp();
    act(() => useNavigation.setState({ view: 'cloud' }));
    await setHash('#elsewhere');
    expect(useNavigation.getState().view).toBe('cloud');
    expect(window.location.hash).toBe('');
  });
});
