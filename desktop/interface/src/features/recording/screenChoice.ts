// The screen to record on a desktop where the recorder cannot pick it itself (Wayland):
// the person chooses it once, ahead, in the desktop's own dialog, and recordings then
// start without one. The recorder says whether a choice is needed.
import { errorText } from '../../ui/errors';
import { invoke, type ScreenStatus } from '../../platform/commands';
import { defineStore } from '../../state/defineStore';

export interface ScreenChoiceState {
  /** What the recorder said; null until it has, or when it could not tell. */
  status: ScreenStatus | null;
  /** The status has been asked for (once per start of the interface). */
  asked: boolean;
  /** The desktop's dialog is up: the choice waits for the person. */
  choosing: boolean;
  /** The person asked to stop waiting; the choice's failure is no error then. */
  cancelling: boolean;
  /** Why the last choice failed, in the recorder's words. */
  error: string | null;
  /** The meeting app whose automatic recording was skipped for want of a choice. */
  skipped: string | null;
}

export const useScreenChoice = defineStore<ScreenChoiceState>(() => ({
  status: null,
  asked: false,
  choosing: false,
  cancelling: false,
  error: null,
  skipped: null,
}));

const STATUSES: readonly ScreenStatus[] = ['not-needed', 'chosen', 'not-chosen'];

/** The recorder's refusal of a start for want of a chosen screen. */
export function isScreenNotChosen(text: string): boolean {
  return text.includes('screen not chosen');
}

/** The notice shown when an automatic recording was skipped. */
export function skippedNotice(app: string): string {
  return `${app} was not recorded: choose the screen to record first.`;
}

let asking: Promise<void> = Promise.resolve();

/** Asks the recorder whether a choice is needed. Failures leave the status unknown. */
export function refreshScreenStatus(): Promise<void> {
  useScreenChoice.setState({ asked: true });
  asking = (async () => {
    try {
      const answer: unknown = await invoke('get_screen_status');
      const status = STATUSES.find((known) => known === answer) ?? null;
      useScreenChoice.setState({ status });
    } catch (error) {
      console.error('Failed to get the screen status:', error);
      useScreenChoice.setState({ status: null });
    }
  })();
  return asking;
}

/** The status, asked once, the first time a part of the interface needs it. */
export function ensureScreenStatus(): Promise<void> {
  return useScreenChoice.getState().asked ? asking : refreshScreenStatus();
}

/** The "Choose screen" step: the desktop's dialog, for as long as the person takes. */
export async function chooseScreen(): Promise<void> {
  if (useScreenChoice.getState().choosing) return;
  useScreenChoice.setState({ choosing: true, cancelling: false, error: null });
  try {
    await invoke('choose_screen');
    useScreenChoice.setState({ status: 'chosen', skipped: null });
  } catch (error) {
    if (!useScreenChoice.getState().cancelling) {
      useScreenChoice.setState({ error: errorText(error) || 'the screen could not be chosen' });
    }
  } finally {
    useScreenChoice.setState({ choosing: false, cancelling: false });
  }
}

/** Closes the desktop's dialog; the choice then ends without an error. */
export async function cancelScreenChoice(): Promise<void> {
  if (!useScreenChoice.getState().choosing) return;
  useScreenChoice.setState({ cancelling: true });
  try {
    await invoke('cancel_choose_screen');
  } catch (error) {
    console.error('Failed to cancel the screen choice:', error);
  }
}

/**
 * Whether an automatic start may go ahead, once the recorder has said whether a screen
 * must be chosen. Without a kept choice it is skipped with a notice: a dialog must never
 * come up mid-meeting, and the recorder would refuse the start anyway.
 */
export async function automaticStartAllowed(app: string): Promise<boolean> {
  await ensureScreenStatus();
  if (useScreenChoice.getState().status !== 'not-chosen') return true;
  useScreenChoice.setState({ skipped: app });
  return false;
}

/**
 * A start failed: when the recorder refused it for want of a chosen screen (none was
 * chosen, or the desktop forgot the choice), the step is shown again.
 */
export function noteStartFailure(text: string, automatic: boolean, app: string): void {
  if (!isScreenNotChosen(text)) return;
  useScreenChoice.setState(automatic ? { status: 'not-chosen', skipped: app } : { status: 'not-chosen' });
}

/** A recording started: nothing was skipped any more. */
export function noteStarted(): void {
  if (useScreenChoice.getState().skipped !== null) useScreenChoice.setState({ skipped: null });
}
