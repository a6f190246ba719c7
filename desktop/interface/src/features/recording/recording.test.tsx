import { act, fireEvent, screen, within } from '@testing-library/preact';
import type { DiskForm } from '../../platform/diskUpload';
import { BridgeError } from '../../platform/transport';
import { useNavigation } from '../navigation/store';
import { initialSettings, useSettings } from '../settings/store';
import { bodyFirst, fakeCommands, fakeDeepLinks, fakeDialogs, fakeFs, fakeService, noLevels, reply } from '../../test/fakes';
import { advance, deferred, renderApp } from '../../test/render';
import { onRecordingFinalized } from './actions';
import { useGeneration } from '../generation/store';
import { useRecording } from './store';

const HOME = '/home/ana';

/** The file service's head read of a file of `size` bytes: its length, and its start. */
const head = (size: number) =>
  vi.fn(async (_path: string, maxBytes: number) => ({ size, bytes: new Uint8Array(Math.min(size, maxBytes)) }));
const NOW = new Date('2026-03-05T08:07:11.482Z');

/** A desktop whose detection answer the test changes between ticks. */
function desktop(options: { startPath?: string; stopPath?: string } = {}) {
  const world = { apps: [] as string[] };
  fakeDeepLinks();
  // A finished recording starts a generation; its answer is not the subject here.
  fakeService({ credits: async () => reply(200, {}), videoToPptxFromDisk: () => new Promise(() => {}) });
  const commands = fakeCommands({
    get_api_key: () => 'key-1',
    detect_meeting_apps: () => [...world.apps],
    get_recording_levels: noLevels,
    start_recording_capture: ({ filename }) => options.startPath ?? `${HOME}/Vantiro/recordings/${filename}`,
    start_recording: () => null,
    stop_recording: () => null,
    stop_recording_capture: () => options.stopPath ?? commands.argsOf('start_recording_capture').map((a) => `${HOME}/Vantiro/recordings/${a.filename}`).at(-1) ?? '',
  });
  return { world, commands };
}

function autoRecord(changes: Partial<ReturnType<typeof initialSettings>> = {}) {
  useSettings.setState({ settings: { ...initialSettings(), auto_record: true, ...changes } });
}

async function renderAt(now: Date) {
  const app = await renderApp();
  vi.setSystemTime(now);
  return app;
}

describe('automatic recording', () => {
  test('starts on "Zoom", stops when the list empties, reads the file and opens the configure view', async () => {
    autoRecord();
    const { world, commands } = desktop();
    // Only the size is asked for: the recording itself stays on disk (no readBytes).
    const read = head(3 * 1024 * 1024);
    fakeFs({ home: async () => HOME, readHead: read });
    const finalized = vi.fn();
    const unlisten = onRecordingFinalized(finalized);
    await renderAt(NOW);

    world.apps = ['Zoom'];
    await advance(5000);
    const filename = `vantiro_rec_${NOW.getTime() + 5000}.mp4`;
    expect(commands.argsOf('start_recording_capture')).toEqual([{ filename }]);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Zoom' }]);
    expect(screen.getByRole('button', { name: 'Stop (00:00)' })).toBeInTheDocument();
    expect(screen.queryByText('Drop file or browse')).not.toBeInTheDocument();
    expect(screen.queryByText('Meeting detected')).not.toBeInTheDocument();

    await advance(4000);
    expect(screen.getByRole('button', { name: 'Stop (00:04)' })).toBeInTheDocument();
    expect(commands.argsOf('start_recording_capture')).toHaveLength(1);

    world.apps = [];
    await advance(1000);
    expect(commands.names()).toContain('stop_recording');
    expect(commands.names()).toContain('stop_recording_capture');
    expect(read).toHaveBeenCalledWith(`Vantiro/recordings/${filename}`, 0);
    expect(useNavigation.getState().view).toBe('configure');
    expect(screen.getByText(`${filename} (3.0MB)`)).toBeInTheDocument();
    expect(useRecording.getState()).toMatchObject({ recording: false, finalizing: false, elapsedSeconds: 5 });
    expect(useGeneration.getState().uploadFile).toMatchObject({
      name: filename,
      size: 3 * 1024 * 1024,
      type: 'video/mp4',
      path: `Vantiro/recordings/${filename}`,
    });

    expect(finalized).not.toHaveBeenCalled();
    await advance(100);
    expect(finalized).toHaveBeenCalledWith(expect.objectContaining({ name: filename }));
    unlisten();
  });

  test('a stopped meeting that still runs is not recorded again until a tick sees no meeting', async () => {
    autoRecord();
    const { world, commands } = desktop();
    fakeFs({ home: async () => HOME, readHead: head(10) });
    world.apps = ['Microsoft Teams'];
    const { user } = await renderAt(NOW);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Microsoft Teams' }]);

    await user.click(screen.getByRole('button', { name: /^Stop/ }));
    await advance(0);
    expect(useRecording.getState()).toMatchObject({ recording: false, finalizing: true });
    await advance(10000);
    expect(commands.argsOf('start_recording')).toHaveLength(1);

    world.apps = [];
    await advance(5000);
    expect(useRecording.getState().finalizing).toBe(false);
    world.apps = ['Microsoft Teams'];
    await advance(5000);
    expect(commands.argsOf('start_recording')).toHaveLength(2);
  });

  test('a detected app whose flag is off is only offered in the sidebar', async () => {
    autoRecord({ detect_teams: false });
    const { world, commands } = desktop();
    world.apps = ['Microsoft Teams'];
    await renderAt(NOW);
    expect(commands.names()).not.toContain('start_recording_capture');
    const banner = screen.getByText('Meeting detected').parentElement!;
    expect(within(banner).getByRole('button', { name: 'Record Microsoft Teams' })).toBeInTheDocument();
  });

  test('a recording started from the sidebar banner is stopped by the loop', async () => {
    const { world, commands } = desktop();
    fakeFs({ home: async () => HOME, readHead: head(10) });
    world.apps = ['Slack Huddle'];
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record Slack Huddle' }));
    await advance(0);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Slack Huddle' }]);
    world.apps = [];
    await advance(5000);
    expect(commands.names()).toContain('stop_recording_capture');
  });

  test('turning auto-record on ticks at once', async () => {
    const { world, commands } = desktop();
    world.apps = ['Zoom'];
    await renderAt(NOW);
    expect(commands.names()).not.toContain('start_recording_capture');
    await advance(0);
    act(() => autoRecord());
    await advance(0);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Zoom' }]);
  });

  test('a failing detection is silent and keeps the last list', async () => {
    let fail = false;
    fakeDeepLinks();
    fakeService({ credits: async () => reply(200, {}) });
    fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => (fail ? Promise.reject(new BridgeError('probe failed', 422)) : ['Zoom']),
    });
    await renderAt(NOW);
    expect(screen.getByRole('button', { name: 'Record Zoom' })).toBeInTheDocument();
    fail = true;
    await advance(5000);
    expect(useRecording.getState().detectedApps).toEqual(['Zoom']);
  });
});

describe('signed out', () => {
  test('an automatic recording that ends is kept as the upload file; after sign-in it is generated from the configure view', async () => {
    autoRecord();
    const { world } = desktop();
    fakeCommands({
      get_api_key: () => null,
      detect_meeting_apps: () => [...world.apps],
      get_recording_levels: noLevels,
      start_recording_capture: () => `${HOME}/Vantiro/recordings/rec.mp4`,
      start_recording: () => null,
      stop_recording: () => null,
      stop_recording_capture: () => `${HOME}/Vantiro/recordings/rec.mp4`,
      save_api_key: () => null,
    });
    const upload = vi.fn((_key: string, _form: DiskForm) => new Promise<never>(() => {}));
    fakeService({ credits: async () => reply(200, {}), login: async () => bodyFirst(200, { api_key: 'key-2' }), videoToPptxFromDisk: upload });
    fakeFs({ home: async () => HOME, readHead: head(1024 * 1024) });
    const { user } = await renderAt(NOW);

    world.apps = ['Zoom'];
    await advance(5000);
    world.apps = [];
    await advance(5000);
    await advance(1000);
    expect(upload).not.toHaveBeenCalled();
    expect(useGeneration.getState().uploadFile).toMatchObject({ name: 'rec.mp4', type: 'video/mp4' });
    expect(useNavigation.getState()).toMatchObject({ view: 'configure', errorMessage: '' });

    await user.type(screen.getByPlaceholderText('Email'), 'ana@example.com');
    await user.type(screen.getByPlaceholderText('Password'), 'secret');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    await advance(0);
    expect(screen.getByText('rec.mp4 (1.0MB)')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(upload).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Generate slides' }));
    expect(upload).toHaveBeenCalledTimes(1);
    expect(upload.mock.calls[0]![1]).toMatchObject({ path: 'Vantiro/recordings/rec.mp4', name: 'rec.mp4', type: 'video/mp4' });
  });
});

describe('the record button', () => {
  test('a manual recording is not stopped by the loop; Stop finalizes it', async () => {
    const { commands } = desktop();
    const read = head(10);
    fakeFs({ home: async () => HOME, readHead: read });
    const { user } = await renderAt(NOW);

    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    expect(commands.argsOf('start_recording')).toEqual([{ appName: 'Manual Recording' }]);

    await advance(65000);
    expect(commands.names()).not.toContain('stop_recording');
    expect(screen.getByRole('button', { name: 'Stop (01:05)' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Stop (01:05)' }));
    await advance(0);
    expect(read).toHaveBeenCalledTimes(1);
    expect(useNavigation.getState().view).toBe('configure');
  });

  test('while the capture starts, nothing starts another recording and no error is left behind', async () => {
    const { world } = desktop();
    const pending = deferred<string>();
    let starts = 0;
    const commands = fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [...world.apps],
      get_recording_levels: noLevels,
      start_recording_capture: () => {
        starts += 1;
        // The backend refuses a start while another one is under way.
        return starts === 1 ? pending.promise : Promise.reject(new BridgeError('recording already in progress', 422));
      },
      start_recording: () => null,
    });
    world.apps = ['Zoom'];
    const { user } = await renderAt(NOW);

    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    const record = screen.getByRole('button', { name: 'Record meeting' });
    const banner = screen.getByRole('button', { name: 'Record Zoom' });
    expect(record).toBeDisabled();
    expect(banner).toBeDisabled();
    await user.click(record);
    await user.click(banner);
    act(() => autoRecord());
    await advance(5000);
    expect(commands.argsOf('start_recording_capture')).toHaveLength(1);

    pending.resolve(`${HOME}/Vantiro/recordings/a.mp4`);
    await advance(0);
    expect(screen.getByRole('button', { name: /^Stop/ })).toBeInTheDocument();
    expect(useRecording.getState()).toMatchObject({ recording: true, starting: false, appName: 'Manual Recording' });
    expect(useNavigation.getState().errorMessage).toBe('');
  });

  test('a start that fails frees the button for the next try', async () => {
    desktop();
    let starts = 0;
    fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [],
      get_recording_levels: noLevels,
      start_recording_capture: () => {
        starts += 1;
        return starts === 1 ? Promise.reject(new BridgeError('recorder start timeout', 422)) : `${HOME}/Vantiro/recordings/b.mp4`;
      },
      start_recording: () => null,
    });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    expect(screen.getByRole('button', { name: 'Record meeting' })).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    expect(useRecording.getState().recording).toBe(true);
  });

  test('a start failure puts its message in the error slot and changes nothing else', async () => {
    desktop();
    fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [],
      start_recording_capture: () => Promise.reject(new BridgeError('recording already in progress', 422)),
    });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    expect(useNavigation.getState().errorMessage).toBe('Recording failed to start: recording already in progress');
    expect(useRecording.getState().recording).toBe(false);
    expect(screen.getByRole('button', { name: 'Record meeting' })).toBeInTheDocument();
  });

  test('the error waits for the configure view, and "New" clears it', async () => {
    desktop();
    fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [],
      start_recording_capture: () => Promise.reject(new BridgeError('recorder start timeout', 422)),
    });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    fireEvent.drop(screen.getByRole('button', { name: /Drop file or browse/ }), {
      dataTransfer: { files: [new File(['x'], 'a.mp4')], types: ['Files'] },
    });
    await advance(0);
    expect(screen.getByRole('alert')).toHaveTextContent('Recording failed to start: recorder start timeout');

    await user.click(screen.getByRole('button', { name: 'New' }));
    expect(useNavigation.getState()).toMatchObject({ view: 'home', errorMessage: '' });
    expect(useGeneration.getState().uploadFile).toBeNull();
  });

  test.each([
    ['falls back to the path the start gave', { startPath: '/home/ana/Vantiro/recordings/a.mp4', stopPath: '' }, 'Vantiro/recordings/a.mp4', ''],
    ['keeps a path outside the home folder absolute', { startPath: '/srv/rec/b.mp4', stopPath: '/srv/rec/b.mp4' }, '/srv/rec/b.mp4', ''],
    ['reports a stop without any path', { startPath: '', stopPath: '' }, null, 'Recording produced no output'],
  ])('the stop %s', async (_name, paths, readPath, error) => {
    desktop(paths);
    const read = head(10);
    fakeFs({ home: async () => HOME, readHead: read });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    await user.click(screen.getByRole('button', { name: /^Stop/ }));
    await advance(0);
    if (readPath) expect(read).toHaveBeenCalledWith(readPath, 0);
    else expect(read).not.toHaveBeenCalled();
    expect(useNavigation.getState().errorMessage).toBe(error);
  });

  test('a file that cannot be read back is reported', async () => {
    desktop();
    fakeFs({ home: async () => HOME, readHead: () => Promise.reject(new BridgeError('No such file', 422)) });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: 'Record meeting' }));
    await advance(0);
    await user.click(screen.getByRole('button', { name: /^Stop/ }));
    await advance(0);
    expect(useNavigation.getState()).toMatchObject({ view: 'home', errorMessage: 'Failed to finalize recording: No such file' });
  });
});

describe('the drop zone', () => {
  test('browsing opens the dialog with the "Recording" filter and takes the chosen file', async () => {
    desktop();
    const open = vi.fn(async () => '/home/ana/Videos/standup.mov');
    fakeDialogs({ open });
    const read = head(1536 * 1024);
    fakeFs({ readHead: read });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: /Drop file or browse/ }));
    await advance(0);
    expect(open).toHaveBeenCalledWith({
      filters: [{ name: 'Recording', extensions: ['mp4', 'mov', 'webm', 'avi', 'mkv', 'mp3', 'm4a', 'wav', 'ogg', 'aac'] }],
    });
    expect(read).toHaveBeenCalledWith('/home/ana/Videos/standup.mov', 0);
    expect(screen.getByRole('heading', { name: 'Configure your deck' })).toBeInTheDocument();
    expect(screen.getByText('standup.mov (1.5MB)')).toBeInTheDocument();
    expect(useGeneration.getState().uploadFile?.type).toBeUndefined();
    // Sent from where it is by the desktop; the page never reads it.
    expect(useGeneration.getState().uploadFile?.path).toBe('/home/ana/Videos/standup.mov');
    expect(useGeneration.getState().uploadFile?.data).toBeUndefined();
  });

  test('a cancelled dialog changes nothing', async () => {
    desktop();
    fakeDialogs({ open: async () => null });
    const { user } = await renderAt(NOW);
    await user.click(screen.getByRole('button', { name: /Drop file or browse/ }));
    await advance(0);
    expect(useNavigation.getState().view).toBe('home');
  });

  test('a dropped file of any type becomes the upload file', async () => {
    desktop();
    await renderAt(NOW);
    const file = new File(['%PDF-1.7'], 'notes.pdf', { type: 'application/pdf' });
    fireEvent.drop(screen.getByRole('button', { name: /Drop file or browse/ }), {
      dataTransfer: { files: [file], types: ['Files'] },
    });
    await advance(0);
    expect(useGeneration.getState().uploadFile).toMatchObject({ name: 'notes.pdf', size: 8, type: 'application/pdf' });
    expect(screen.getByRole('heading', { name: 'Configure your deck' })).toBeInTheDocument();
  });

  test('a file dropped outside the drop zone is refused', async () => {
    desktop();
    await renderAt(NOW);
    const dropped = fireEvent.drop(screen.getByRole('heading', { name: 'New meeting' }), {
      dataTransfer: { files: [new File(['x'], 'a.mp4')], types: ['Files'] },
    });
    expect(dropped).toBe(false);
    expect(useGeneration.getState().uploadFile).toBeNull();
  });

  test('"Back" returns to an empty home view', async () => {
    desktop();
    const { user } = await renderAt(NOW);
    fireEvent.drop(screen.getByRole('button', { name: /Drop file or browse/ }), {
      dataTransfer: { files: [new File(['x'], 'a.mp4')], types: ['Files'] },
    });
    await advance(0);
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(useNavigation.getState()).toMatchObject({ view: 'home', errorMessage: '' });
    expect(useGeneration.getState().uploadFile).toBeNull();
  });
});
