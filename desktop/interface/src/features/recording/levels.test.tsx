import { screen } from '@testing-library/preact';
import type { RecordingLevels } from '../../platform/commands';
import { BridgeError } from '../../platform/transport';
import { fakeCommands, fakeDeepLinks, fakeFs, fakeService, levels, reply } from '../../test/fakes';
import { advance, renderApp } from '../../test/render';
import { useNavigation } from '../navigation/store';
import { SILENCE_WARNINGS } from './levels';

const HOME = '/home/ana';
const SYSTEM_WARNING =
  "No system sound is being recorded. Is the meeting playing through this computer's default output?";
const MIC_WARNING = 'The microphone is silent. Check that the right microphone is selected and not muted.';

/**
 * A desktop whose recorder reports what the test puts in `world.answer`: a levels record,
 * or a function of the time since the recording started, or a failure.
 */
function desktop() {
  const world: { answer: RecordingLevels | ((secondsIn: number) => RecordingLevels) | Error; startedAt: number } = {
    answer: levels(null, null),
    startedAt: 0,
  };
  fakeDeepLinks();
  fakeService({ credits: async () => reply(200, {}), videoToPptxFromDisk: () => new Promise(() => {}) });
  fakeFs({ home: async () => HOME, readHead: async () => ({ size: 10, bytes: new Uint8Array(0) }) });
  const commands = fakeCommands({
    get_api_key: () => 'key-1',
    detect_meeting_apps: () => [],
    get_recording_levels: async () => {
      const { answer } = world;
      if (answer instanceof Error) throw answer;
      return typeof answer === 'function' ? answer(Math.floor((Date.now() - world.startedAt) / 1000)) : answer;
    },
    start_recording_capture: ({ filename }) => {
      world.startedAt = Date.now();
      return `${HOME}/Vantiro/recordings/${filename}`;
    },
    start_recording: () => null,
    stop_recording: () => null,
    stop_recording_capture: () => `${HOME}/Vantiro/recordings/rec.mp4`,
  });
  return { world, commands };
}

async function startRecordingByButton() {
  const app = await renderApp();
  await app.user.click(screen.getByRole('button', { name: 'Record meeting' }));
  await advance(0);
  return app;
}

const meter = (name: string) => screen.getByRole('meter', { name });
const warnings = () => screen.queryAllByRole('alert').map((a) => a.textContent);

describe('sound meters while recording', () => {
  test('the warnings are the exact texts', () => {
    expect(SILENCE_WARNINGS).toEqual({ system: SYSTEM_WARNING, microphone: MIC_WARNING });
  });

  test('show each track\'s level a few times a second, within the scale', async () => {
    const { world, commands } = desktop();
    world.answer = levels(-23.5, -41);
    await startRecordingByButton();
    expect(meter('System sound')).toHaveAttribute('aria-valuenow', '-23.5');
    expect(meter('System sound')).toHaveAttribute('aria-valuetext', '-23.5 dBFS');
    expect(meter('Microphone')).toHaveAttribute('aria-valuenow', '-41');
    expect(meter('Microphone')).toHaveAttribute('aria-valuemin', '-60');
    expect(meter('Microphone')).toHaveAttribute('aria-valuemax', '0');

    world.answer = levels(-90, 3);
    await advance(250);
    expect(meter('System sound')).toHaveAttribute('aria-valuenow', '-60');
    expect(meter('Microphone')).toHaveAttribute('aria-valuenow', '0');

    world.answer = levels(null, -12);
    await advance(250);
    expect(meter('System sound')).toHaveAttribute('aria-valuetext', 'no sound data');
    expect(meter('Microphone')).toHaveAttribute('aria-valuenow', '-12');

    const before = commands.argsOf('get_recording_levels').length;
    await advance(1000);
    expect(commands.argsOf('get_recording_levels').length - before).toBe(4);
  });

  test('a track silent for 20 seconds gets its warning, which goes when sound comes back', async () => {
    const { world } = desktop();
    let micBack: number | null = null;
    // The system sound plays throughout; the microphone has no data at all until it is
    // switched on, so it counts as silent since the start.
    world.answer = (secondsIn) =>
      micBack === null
        ? levels(-20, null, { system: 0, microphone: secondsIn })
        : levels(-20, -30, { system: 0, microphone: 0 });
    await startRecordingByButton();

    await advance(19_000);
    expect(warnings()).toEqual([]);
    await advance(1000);
    expect(warnings()).toEqual([MIC_WARNING]);
    expect(screen.getByRole('button', { name: 'Stop (00:20)' })).toBeInTheDocument();

    micBack = Date.now();
    await advance(250);
    expect(warnings()).toEqual([]);
  });

  test('both tracks silent show both warnings, system sound first', async () => {
    const { world } = desktop();
    world.answer = levels(-75, -80, { system: 31, microphone: 20 });
    await startRecordingByButton();
    expect(warnings()).toEqual([SYSTEM_WARNING, MIC_WARNING]);
  });

  test('polling stops when the recording ends, and the meters go', async () => {
    const { world, commands } = desktop();
    world.answer = levels(-20, -20);
    const { user } = await startRecordingByButton();
    await advance(2000);
    expect(commands.argsOf('get_recording_levels').length).toBeGreaterThanOrEqual(8);

    await user.click(screen.getByRole('button', { name: 'Stop (00:02)' }));
    await advance(0);
    const asked = commands.argsOf('get_recording_levels').length;
    await advance(10_000);
    expect(commands.argsOf('get_recording_levels')).toHaveLength(asked);
    expect(screen.queryByRole('meter')).not.toBeInTheDocument();
  });

  test('a failing command is logged and leaves the recording and the last levels alone', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { world, commands } = desktop();
    world.answer = levels(-18, -33);
    await startRecordingByButton();

    world.answer = new BridgeError('recorder not answering', 422);
    await advance(3000);
    // Logged once, not at every poll.
    expect(errors.mock.calls.filter((c) => c[0] === 'Failed to read recording levels:')).toEqual([
      ['Failed to read recording levels:', expect.objectContaining({ message: 'recorder not answering' })],
    ]);
    expect(meter('System sound')).toHaveAttribute('aria-valuenow', '-18');
    expect(screen.getByRole('button', { name: 'Stop (00:03)' })).toBeInTheDocument();
    expect(commands.names()).not.toContain('stop_recording');
    expect(commands.names()).not.toContain('stop_recording_capture');
    expect(useNavigation.getState().errorMessage).toBe('');

    world.answer = levels(-25, -33);
    await advance(250);
    expect(meter('System sound')).toHaveAttribute('aria-valuenow', '-25');
  });

  test('an answer that never comes is not asked over again, and the recording goes on', async () => {
    desktop();
    const commands = fakeCommands({
      get_api_key: () => 'key-1',
      detect_meeting_apps: () => [],
      get_recording_levels: () => new Promise<never>(() => {}),
      start_recording_capture: ({ filename }) => `${HOME}/Vantiro/recordings/${filename}`,
      start_recording: () => null,
    });
    await startRecordingByButton();
    await advance(5000);
    expect(commands.argsOf('get_recording_levels')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Stop (00:05)' })).toBeInTheDocument();
    expect(meter('Microphone')).toHaveAttribute('aria-valuetext', 'no sound data');
  });
});
