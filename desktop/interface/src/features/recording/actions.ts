import { errorText } from '../../ui/errors';
import { invoke } from '../../platform/commands';
import { dialogs, fs } from '../../platform/shell';
import { Listeners } from '../../util/listeners';
import { currentKey } from '../account/store';
import { setUploadFile, useGeneration } from '../generation/store';
import type { UploadFile } from '../generation/uploadFile';
import { setErrorMessage, showView } from '../navigation/store';
import { useSettings } from '../settings/store';
import {
  RECORDING_EXTENSIONS,
  chosenFileName,
  decideTick,
  homeRelativePath,
  recordingName,
} from './logic';
import { fileSize } from './fileSize';
import { recordingFileInFolder, recordingFileName } from './recorderFiles';
import { automaticStartAllowed, noteStartFailure, noteStarted } from './screenChoice';
import { useRecording } from './store';

export const DETECTION_PERIOD_MS = 5000;
/** Delay between a finished recording opening the configure view and its generation. */
export const GENERATION_DELAY_MS = 100;

let counter: ReturnType<typeof setInterval> | undefined;

function stopCounter(): void {
  if (counter !== undefined) clearInterval(counter);
  counter = undefined;
}

const finalizedListeners = new Listeners<[UploadFile]>();
const releasedListeners = new Listeners<[]>();

/**
 * Listens for recordings that have been read back after a stop; listeners are called
 * when the recording's turn has come (no other deck is being made), a short moment
 * after the configure view has opened, and only while signed in. Gives back the
 * unlisten function.
 */
export function onRecordingFinalized(listener: (file: UploadFile) => void): () => void {
  return finalizedListeners.add(listener);
}

/**
 * Listens for the recorder letting go of its file after a stop (or being killed): from
 * then on the file is a recording like any other. Gives back the unlisten function.
 */
export function onRecordingReleased(listener: () => void): () => void {
  return releasedListeners.add(listener);
}

/** One tick of the detection loop. Failures are silent: the last list stays. */
export async function detectionTick(): Promise<void> {
  let detected: string[];
  try {
    const answer: unknown = await invoke('detect_meeting_apps');
    if (!Array.isArray(answer)) return;
    detected = answer.filter((label): label is string => typeof label === 'string');
  } catch {
    return;
  }
  useRecording.setState({ detectedApps: detected });
  const { recording, finalizing, appName } = useRecording.getState();
  const decision = decideTick({ detected, settings: useSettings.getState().settings, recording, finalizing, appName });
  if (decision.stop) void stopRecording();
  if (decision.clearFinalizing) useRecording.setState({ finalizing: false });
  if (decision.start !== null && (await automaticStartAllowed(decision.start))) {
    void startRecording(decision.start, { automatic: true });
  }
}

/**
 * Starts a recording under the given app name. While a start is under way or a
 * recording runs, another start (a second click, the banner, an overlapping tick) is
 * dropped quietly: the backend would refuse it and its refusal is no failure of the
 * recording that is starting. `automatic`: the detection loop's start.
 */
export async function startRecording(appName: string, { automatic = false } = {}): Promise<void> {
  const { starting, recording } = useRecording.getState();
  if (starting || recording) return;
  const filename = recordingFileName(Date.now());
  useRecording.setState({ starting: true, writingFile: filename, levels: null });
  let outputPath: string;
  try {
    outputPath = await invoke('start_recording_capture', { filename });
  } catch (error) {
    useRecording.setState({ starting: false, writingFile: null });
    setErrorMessage(`Recording failed to start: ${errorText(error)}`);
    noteStartFailure(errorText(error), automatic, appName);
    return;
  }
  noteStarted();
  stopCounter();
  useRecording.setState({ starting: false, recording: true, appName, elapsedSeconds: 0, outputPath });
  counter = setInterval(() => {
    useRecording.setState((s) => ({ elapsedSeconds: s.elapsedSeconds + 1 }));
  }, 1000);
  invoke('start_recording', { appName }).catch(() => {});
}

export async function stopRecording(): Promise<void> {
  useRecording.setState({ recording: false, finalizing: true });
  stopCounter();
  invoke('stop_recording').catch(() => {});
  try {
    let stopped: string;
    try {
      stopped = await invoke('stop_recording_capture');
    } finally {
      useRecording.setState({ writingFile: null });
      releasedListeners.tell();
    }
    const path = (typeof stopped === 'string' && stopped) || useRecording.getState().outputPath;
    if (!path) {
      setErrorMessage('Recording produced no output');
      return;
    }
    // Inside the home folder the file service takes the relative path; anything else
    // is read where it is.
    const home = await fs.home().catch(() => '');
    const relative = homeRelativePath(path, home);
    const inFolder = recordingFileInFolder(relative);
    // The recording stays on disk: the desktop sends it to the service.
    const file: UploadFile = {
      name: recordingName(path),
      size: await fileSize(relative),
      type: 'video/mp4',
      path: relative,
      ...(inFolder !== null ? { recording: inFolder } : {}),
    };
    finishRecording(file);
  } catch (error) {
    setErrorMessage(`Failed to finalize recording: ${errorText(error)}`);
  }
}

/** A recording read back after its stop waits for its turn. */
function finishRecording(file: UploadFile): void {
  useRecording.setState((s) => ({ waiting: [...s.waiting, file] }));
  handOverNextRecording();
}

/**
 * Gives the oldest waiting recording its turn once no deck is being made and no other
 * recording is on its way to a generation: it becomes the upload file, the configure
 * view opens, and a moment later the finalized listeners are told (they start its
 * generation). Called again whenever a generation ends. While signed out the recording
 * is only kept as the upload file: without a key its generation could only fail, so the
 * user starts it from the configure view after signing in.
 */
export function handOverNextRecording(): void {
  const { waiting, handingOver } = useRecording.getState();
  const file = waiting[0];
  if (file === undefined || handingOver || useGeneration.getState().running) return;
  const signedIn = currentKey() !== null;
  useRecording.setState({ waiting: waiting.slice(1), handingOver: signedIn });
  setUploadFile(file);
  // The generation about to start empties the error slot anyway; emptying it now keeps
  // an earlier file's failure from showing under this file's name meanwhile.
  if (signedIn) setErrorMessage('');
  showView('configure');
  if (!signedIn) return;
  setTimeout(() => {
    useRecording.setState({ handingOver: false });
    if (currentKey() !== null) {
      finalizedListeners.tell(file);
    }
    // When no generation started (signed out meanwhile, or "Back" emptied the upload
    // file), the next recording need not wait for one to end.
    handOverNextRecording();
  }, GENERATION_DELAY_MS);
}

/** The drop zone's click: pick one recording file and open the configure view. */
export async function chooseRecordingFile(): Promise<void> {
  try {
    const path = await dialogs.open({ filters: [{ name: 'Recording', extensions: RECORDING_EXTENSIONS }] });
    if (path === null) return;
    // The chosen file stays on disk (the dialog let the file service reach it): the
    // desktop sends it to the service.
    setUploadFile({ name: chosenFileName(path), size: await fileSize(path), path });
    showView('configure');
  } catch (error) {
    console.error('File select failed:', error);
  }
}

/** A file dropped on the drop zone; neither its type nor its size is looked at. */
export function takeDroppedFile(file: File): void {
  setUploadFile({ name: file.name, size: file.size, ...(file.type ? { type: file.type } : {}), data: file });
  showView('configure');
}
