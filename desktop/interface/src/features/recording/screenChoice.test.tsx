import { screen, within } from '@testing-library/preact';
import type { ScreenStatus } from '../../platform/commands';
import { BridgeError } from '../../platform/transport';
import { initialSettings, useSettings } from '../settings/store';
import { fakeCommands, fakeDeepLinks, fakeService, noLevels, reply, type CommandHandlers } from '../../test/fakes';
import { advance, deferred, renderApp } from '../../test/render';

const HOME = '/home/ana';
const NOT_CHOSEN = 'recorder failed: ERR screen not chosen: choose the screen to record first';

/** A signed-in desktop whose recorder says `status`; the test adds or replaces commands. */
function desktop(status: ScreenStatus | (() => ScreenStatus | Promise<ScreenStatus>), more: CommandHandlers = {}) {
  const world = { apps: [] as string[] };
  fakeDeepLinks();
  fakeService({ credits: async () => reply(200, {}) });
  const commands = fakeCommands({
    get_api_key: () => 'key-1',
    detect_meeting_apps: () => [...world.apps],
    get_recording_levels: noLevels,
    get_screen_status: typeof status === 'function' ? status : () => status,
    start_recording_capture: ({ filename }) => `${HOME}/Vantiro/recordings/${filename}`,
    start_recording: () => null,
    ...more,
  });
  return { world, commands };
}

const recordButton = () => screen.getByRole('button', { name: 'Record meeting' });
const chooseButton = () => screen.queryByRole('button', { name: 'Choose screen' });

describe('the "Choose screen" step', () => {
  test.each<[string, ScreenStatus]>([
    ['not-needed (X11)', 'not-needed'],
    ['an answer the interface does not know', 'maybe' as ScreenStatus],
  ])('is not shown when the recorder says %s', async (_name, status) => {
    desktop(status);
    await renderApp();
    expect(chooseButton()).not.toBeInTheDocument();
    expect(screen.queryByText(/Screen: chosen/)).not.toBeInTheDocument();
    expect(recordButton()).toBeEnabled();
  });

  test('is not shown when the recorder cannot tell', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktop(() => Promise.reject(new BridgeError('recorder produced no output', 422)));
    await renderApp();
    expect(chooseButton()).not.toBeInTheDocument();
    expect(recordButton()).toBeEnabled();
  });

  test('without a choice: asks in the dialog, waits for the person, then shows the screen as chosen', async () => {
    const choice = deferred<null>();
    const { commands } = desktop('not-chosen', { choose_screen: () => choice.promise });
    const { user } = await renderApp();
    expect(commands.names().filter((n) => n === 'get_screen_status')).toHaveLength(1);
    expect(recordButton()).toBeDisabled();

    await user.click(chooseButton()!);
    await advance(0);
    expect(commands.names()).toContain('choose_screen');
    const waiting = screen.getByRole('status');
    expect(waiting).toHaveTextContent("Choose the screen to record in the desktop's dialog…");
    // The person takes their time: the interface has no limit of its own.
    await advance(60_000);
    expect(screen.getByRole('status')).toBeInTheDocument();

    choice.resolve(null);
    await advance(0);
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    expect(screen.getByText(/Screen: chosen —/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Change' })).toBeInTheDocument();
    expect(recordButton()).toBeEnabled();
  });

  test('a refused choice shows the recorder\'s text and offers the step again', async () => {
    desktop('not-chosen', {
      choose_screen: () => Promise.reject(new BridgeError('screen sharing was not allowed', 422)),
    });
    const { user } = await renderApp();
    await user.click(chooseButton()!);
    await advance(0);
    expect(screen.getByRole('alert')).toHaveTextContent('Screen not chosen: screen sharing was not allowed');
    expect(chooseButton()).toBeInTheDocument();
    expect(recordButton()).toBeDisabled();
  });

  test('Cancel closes the dialog and the choice ends without an error', async () => {
    const choice = deferred<null>();
    const { commands } = desktop('not-chosen', {
      choose_screen: () => choice.promise,
      cancel_choose_screen: () => {
        choice.reject(new BridgeError('screen choice cancelled', 422));
        return null;
      },
    });
    const { user } = await renderApp();
    await user.click(chooseButton()!);
    await advance(0);
    await user.click(within(screen.getByRole('status')).getByRole('button', { name: 'Cancel' }));
    await advance(0);
    expect(commands.names()).toContain('cancel_choose_screen');
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(chooseButton()).toBeInTheDocument();
  });

  test('"Change" asks again while the kept choice stays in use', async () => {
    const { commands } = desktop('chosen', { choose_screen: () => null });
    const { user } = await renderApp();
    expect(recordButton()).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Change' }));
    await advance(0);
    expect(commands.names().filter((n) => n === 'choose_screen')).toHaveLength(1);
    expect(screen.getByText(/Screen: chosen —/)).toBeInTheDocument();
  });

  test('is hidden while a recording runs', async () => {
    desktop('chosen');
    const { user } = await renderApp();
    await user.click(recordButton());
    await advance(0);
    expect(screen.getByRole('button', { name: /^Stop/ })).toBeInTheDocument();
    expect(screen.queryByText(/Screen: chosen/)).not.toBeInTheDocument();
  });
});

describe('automatic recording on a desktop that asks for the screen', () => {
  beforeEach(() => {
    useSettings.setState({ settings: { ...initialSettings(), auto_record: true } });
  });

  test('without a choice the meeting is not recorded, no dialog comes up, and the panel says so', async () => {
    const { world, commands } = desktop('not-chosen', { choose_screen: () => null });
    world.apps = ['Zoom'];
    const { user } = await renderApp();
    await advance(10_000);
    expect(commands.names()).not.toContain('start_recording_capture');
    expect(commands.names()).not.toContain('choose_screen');
    expect(screen.getByRole('alert')).toHaveTextContent('Zoom was not recorded: choose the screen to record first.');

    // Once the screen is chosen the next tick records the meeting.
    await user.click(chooseButton()!);
    await advance(5000);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Zoom' }]);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  test('a choice the desktop forgot: the refused start brings the step back and the next ticks skip', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { world, commands } = desktop('chosen', {
      start_recording_capture: () => Promise.reject(new BridgeError(NOT_CHOSEN, 422)),
    });
    world.apps = ['Microsoft Teams'];
    await renderApp();
    await advance(0);
    expect(commands.argsOf('start_recording_capture')).toHaveLength(1);
    expect(chooseButton()).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('Microsoft Teams was not recorded: choose the screen to record first.');

    await advance(15_000);
    expect(commands.argsOf('start_recording_capture')).toHaveLength(1);
  });

  test('other start failures leave the step as it is', async () => {
    const { world, commands } = desktop('chosen', {
      start_recording_capture: () => Promise.reject(new BridgeError('recorder start timeout', 422)),
    });
    world.apps = ['Zoom'];
    await renderApp();
    await advance(5000);
    expect(commands.argsOf('start_recording_capture').length).toBeGreaterThan(1);
    expect(screen.getByText(/Screen: chosen —/)).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});
