import { fireEvent, screen, within } from '@testing-library/preact';
import type { AppSettings } from '../../platform/commands';
import { useAccount } from '../account/store';
import { showView } from '../navigation/store';
import { useRecording } from '../recording/store';
import { changeSetting, initialSettings } from './store';
import { fakeCommands, fakeDeepLinks, fakeDialogs, fakeService, reply } from '../../test/fakes';
import { advance, renderApp, settle } from '../../test/render';
import { act } from '@testing-library/preact';

async function settingsScreen(commands: Parameters<typeof fakeCommands>[0] = {}, detected: string[] = []) {
  fakeDeepLinks();
  fakeService({
    credits: async () => reply(200, {}),
    integrationStatus: async () => reply(200, { connected: false }),
    jobs: async () => reply(200, { jobs: [] }),
  });
  const log = fakeCommands({
    get_api_key: () => 'key-1',
    detect_meeting_apps: () => detected,
    update_settings: () => null,
    ...commands,
  });
  const app = await renderApp();
  await app.user.click(screen.getByRole('button', { name: 'Settings' }));
  return { ...app, log };
}

/** Lets the page draw (Preact draws on a microtask) but not run its effects (a timer). */
async function drawn(): Promise<void> {
  for (let i = 0; i < 3; i += 1) await Promise.resolve();
}

/** A keystroke's input event, outside act(). */
function fireEventWithoutAct(field: HTMLElement, text: string): void {
  (field as HTMLInputElement).value = text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

const sent = (log: { argsOf(name: 'update_settings'): Array<{ settings: AppSettings }> }) =>
  log.argsOf('update_settings').map((a) => a.settings);

describe('settings controls', () => {
  test('the screen starts from the interface\'s own values', async () => {
    await settingsScreen();
    expect(screen.getByRole('checkbox', { name: /Auto-record meetings/ })).not.toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Zoom' })).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Webex' })).not.toBeChecked();
    expect(screen.getByLabelText('Auto-stop after (minutes)')).toHaveValue(60);
    expect(screen.getByLabelText('Minimum recording length (seconds)')).toHaveValue(120);
    expect(screen.getByLabelText('Keep recordings (days)')).toHaveValue(7);
    expect(screen.getByRole('button', { name: 'Professional' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByLabelText('Max slides: 10')).toHaveValue('10');
    const themes = within(screen.getByRole('group', { name: 'Theme' })).getAllByRole('button');
    expect(themes.map((b) => b.textContent)).toEqual(['Blue', 'Green', 'Purple', 'Orange', 'Dark']);
  });

  test('each change sends the whole record with that one key replaced', async () => {
    const { user, log } = await settingsScreen();
    await user.click(screen.getByRole('checkbox', { name: 'Webex' }));
    await user.click(screen.getByRole('button', { name: 'Creative' }));
    fireEvent.input(screen.getByLabelText('Max slides: 10'), { target: { value: '14' } });
    await user.click(screen.getByRole('checkbox', { name: 'Launch at login' }));
    const base = initialSettings();
    expect(sent(log)).toEqual([
      { ...base, detect_webex: true },
      { ...base, detect_webex: true, default_style: 'creative' },
      { ...base, detect_webex: true, default_style: 'creative', max_slides: 14 },
      { ...base, detect_webex: true, default_style: 'creative', max_slides: 14, launch_at_login: true },
    ]);
    expect(Object.keys(sent(log)[0]!)).toEqual(Object.keys(base));
    expect(screen.getByText('Max slides: 14')).toBeInTheDocument();
  });

  test.each([
    ['Keep recordings (days)', '', 'keep_recordings_days', 0],
    ['Auto-stop after (minutes)', '500', 'auto_stop_minutes', 500],
    ['Minimum recording length (seconds)', '45', 'min_recording_seconds', 45],
  ] as const)('typing %j into %s sends %s = %i', async (label, text, key, value) => {
    const { log } = await settingsScreen();
    fireEvent.input(screen.getByLabelText(label), { target: { value: text } });
    expect(sent(log)).toEqual([{ ...initialSettings(), [key]: value }]);
  });

  test('keys typed within one frame all stay in a number field', async () => {
    const { log } = await settingsScreen();
    const field = screen.getByLabelText('Auto-stop after (minutes)');
    // Dispatched straight on the field, not through act(), which would run the page's
    // effects between the keys: here they wait for the frame, as in the window.
    for (const text of ['4', '45', '456']) {
      fireEventWithoutAct(field, text);
      await drawn();
      expect(field).toHaveValue(Number(text));
    }
    await settle();
    expect(field).toHaveValue(456);
    expect(sent(log).map((settings) => settings.auto_stop_minutes)).toEqual([4, 45, 456]);
  });

  test('a number field keeps an emptied text, and shows the setting when it changes elsewhere', async () => {
    await settingsScreen();
    const field = screen.getByLabelText('Keep recordings (days)');
    fireEvent.input(field, { target: { value: '' } });
    expect(field).toHaveValue(null);
    act(() => changeSetting('keep_recordings_days', 12));
    expect(field).toHaveValue(12);
  });

  test('a refused update is ignored and the copy keeps the change', async () => {
    const { user } = await settingsScreen({ update_settings: () => Promise.reject(new Error('invalid settings')) });
    await user.click(screen.getByRole('checkbox', { name: 'Zoom' }));
    await advance(0);
    expect(screen.getByRole('checkbox', { name: 'Zoom' })).not.toBeChecked();
  });

  test('"Auto-record meetings" changes the footer at once and ticks the detection loop', async () => {
    const { user, log } = await settingsScreen();
    const ticks = () => log.names().filter((n) => n === 'detect_meeting_apps').length;
    expect(screen.getByText('Auto-record: Off')).toBeInTheDocument();
    const before = ticks();
    await user.click(screen.getByRole('checkbox', { name: /Auto-record meetings/ }));
    await advance(0);
    expect(screen.getByText('Auto-record: On')).toBeInTheDocument();
    expect(ticks()).toBe(before + 1);
  });
});

describe('account group', () => {
  test.each([
    [{ email: 'ana@example.com', userId: 'u-1234567890' }, 'ana@example.com'],
    [{ email: null, userId: 'u-1234567890' }, 'User u-123456...'],
    [{ email: null, userId: null }, '—'],
  ])('%j shows %s', async (account, label) => {
    await settingsScreen();
    act(() => useAccount.setState(account));
    const group = screen.getByRole('region', { name: 'Account' });
    expect(within(group).getByText('Signed in')).toBeInTheDocument();
    expect(within(group).getByText(label)).toBeInTheDocument();
  });

  test.each([
    [null, 'Vantiro/meetings'],
    ['u-42', 'Vantiro/users/u-42/meetings'],
  ])('"Open recordings folder" with user %j opens %s', async (userId, rel) => {
    const { user, log } = await settingsScreen({ open_recordings_folder: () => null });
    act(() => useAccount.setState({ userId }));
    await user.click(screen.getByRole('button', { name: 'Open recordings folder' }));
    expect(log.argsOf('open_recordings_folder')).toEqual([{ rel }]);
  });

  test('a failure to open the folder is only logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = await settingsScreen({ open_recordings_folder: () => Promise.reject(new Error('no xdg-open')) });
    await user.click(screen.getByRole('button', { name: 'Open recordings folder' }));
    await advance(0);
    expect(error).toHaveBeenCalledWith('open folder failed:', expect.any(Error));
  });

  test('"Sign out" asks first; Cancel keeps the session', async () => {
    const confirm = vi.fn(() => false);
    fakeDialogs({ confirm });
    const { user, log } = await settingsScreen();
    await user.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(confirm).toHaveBeenCalledWith('Sign out of Vantiro? Your recordings stay on disk.');
    expect(log.names()).not.toContain('clear_api_key');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeInTheDocument();
  });

  test.each([
    ['succeeds', () => null],
    ['fails', () => Promise.reject(new Error('keyring locked'))],
  ])('signing out when the keychain %s shows the sign-in screen and forgets the account', async (_name, clear) => {
    fakeDialogs({ confirm: () => true });
    const { user, log } = await settingsScreen({ clear_api_key: clear as () => null });
    act(() => useAccount.setState({ email: 'ana@example.com', userId: 'u-1' }));
    await user.click(screen.getByRole('button', { name: 'Sign out' }));
    await advance(0);
    expect(log.names()).toContain('clear_api_key');
    expect(screen.getByText('Sign in to your account')).toBeInTheDocument();
    expect(useAccount.getState()).toMatchObject({ apiKey: null, userId: null, email: null });
  });
});

describe('currently detected', () => {
  test('shows the hint without meeting apps and green chips with them', async () => {
    await settingsScreen();
    expect(screen.getByText('No meeting apps detected')).toBeInTheDocument();
    act(() => useRecording.setState({ detectedApps: ['Zoom', 'Slack Huddle'] }));
    const group = screen.getByRole('region', { name: 'Currently detected' });
    expect(within(group).getAllByText(/Zoom|Slack Huddle/).map((c) => c.textContent)).toEqual(['Zoom', 'Slack Huddle']);
  });

  test('the settings view is reached from the sidebar and highlights "Settings"', async () => {
    await settingsScreen();
    expect(screen.getByRole('button', { name: 'Settings' })).toHaveAttribute('aria-current', 'page');
    act(() => showView('cloud'));
    await settle();
    expect(screen.getByRole('button', { name: 'Cloud Meetings' })).toHaveAttribute('aria-current', 'page');
  });
});
