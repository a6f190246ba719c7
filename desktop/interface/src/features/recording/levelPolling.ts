import { errorText } from '../../ui/errors';
import { invoke } from '../../platform/commands';
import { LEVEL_POLL_MS, parseLevels } from './levels';
import { useRecording } from './store';

/**
 * Asks the backend for the running recording's sound levels and shows them. A failure
 * or an answer of the wrong shape rejects and leaves the meters as they were; the
 * recording itself is never touched from here.
 */
export async function pollLevels(): Promise<void> {
  const levels = parseLevels(await invoke('get_recording_levels'));
  if (levels === null) throw new Error('unexpected answer');
  if (useRecording.getState().recording) useRecording.setState({ levels });
}

/**
 * Polls the levels a few times a second, one question at a time (a slow answer is not
 * asked over again); gives back the function that stops it. A failure is logged once
 * until the next success or another failure, not four times a second.
 */
export function startLevelPolling(): () => void {
  let stopped = false;
  let asking = false;
  let lastFailure: string | null = null;
  const tick = () => {
    if (asking || stopped) return;
    asking = true;
    pollLevels()
      .then(() => {
        lastFailure = null;
      })
      .catch((error: unknown) => {
        const text = errorText(error);
        if (text !== lastFailure) console.error('Failed to read recording levels:', error);
        lastFailure = text;
      })
      .finally(() => {
        asking = false;
      });
  };
  tick();
  const timer = setInterval(tick, LEVEL_POLL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
    useRecording.setState({ levels: null });
  };
}
