import { dialogs, fs } from '../../platform/shell';
import { setErrorMessage, showView } from '../navigation/store';
import { setUploadFile, useRecording } from '../recording/store';
import { isSafeName } from './logic';
import { mp4Length } from './mp4Length';
import { RECORDINGS_FOLDER, recordingDate, recordingStart, unsavedRecordings, type RecordingEntry } from './recordings';
import { useLibrary, type RecordingFacts } from './store';

/**
 * How much of a recording is read to measure it. The file service has no ranged read, so
 * the fragments at a long file's end are out of reach: its size comes with the answer
 * and its length only from a movie header that carries one (the recorder's do not). A
 * file up to RECORDING_WHOLE_BYTES (about 1.5 minutes of recording) is read whole and
 * measured to its last fragment.
 */
export const RECORDING_HEAD_BYTES = 64 * 1024;
export const RECORDING_WHOLE_BYTES = 8 * 1024 * 1024;

/** The size and length of a finished recording file; unknown parts are null. */
async function measure(file: string): Promise<RecordingFacts> {
  const known = useLibrary.getState().recordingFacts[file];
  if (known) return known;
  try {
    const path = `${RECORDINGS_FOLDER}/${file}`;
    let head = await fs.readHead(path, RECORDING_HEAD_BYTES);
    if (head.size !== null && head.size > head.bytes.byteLength && head.size <= RECORDING_WHOLE_BYTES) {
      head = await fs.readHead(path, head.size);
    }
    const whole = head.size !== null && head.bytes.byteLength === head.size;
    const length = mp4Length(head.bytes);
    const facts = { size: head.size, seconds: whole ? (length.fromFragments ?? length.fromHeader) : length.fromHeader };
    useLibrary.setState((s) => ({ recordingFacts: { ...s.recordingFacts, [file]: facts } }));
    return facts;
  } catch (error) {
    console.error('Failed to read recording:', file, error);
    return { size: null, seconds: null };
  }
}

let refreshes: Promise<void> = Promise.resolve();

/**
 * Lists the recordings that no deck of the library was made from, newest first, leaving
 * out the one being written. Refreshes run one after another.
 */
export function refreshRecordings(): Promise<void> {
  const run = refreshes.then(refreshOnce);
  refreshes = run;
  return run;
}

async function refreshOnce(): Promise<void> {
  try {
    if (!(await fs.exists(RECORDINGS_FOLDER))) {
      useLibrary.setState({ recordings: [] });
      return;
    }
    const names = (await fs.list(RECORDINGS_FOLDER)).filter((e) => !e.is_dir && isSafeName(e.name)).map((e) => e.name);
    const madeInto = new Set(useLibrary.getState().history.flatMap((e) => (e.recording ? [e.recording] : [])));
    const entries: RecordingEntry[] = [];
    for (const { file, startedMs } of unsavedRecordings(names, madeInto, useRecording.getState().writingFile)) {
      entries.push({ file, startedMs, ...(await measure(file)) });
    }
    // A recording may have started while the files were measured.
    const writing = useRecording.getState().writingFile;
    useLibrary.setState({ recordings: entries.filter((e) => e.file !== writing) });
  } catch (error) {
    console.error('Failed to list recordings:', error);
  }
}

function checkedName(entry: RecordingEntry): string {
  if (!isSafeName(entry.file) || recordingStart(entry.file) === null) {
    throw new Error(`unusable recording name ${JSON.stringify(entry.file)}`);
  }
  return entry.file;
}

/** "Make slides": the recording becomes the upload file and the configure view opens. */
export async function makeSlidesFrom(entry: RecordingEntry): Promise<void> {
  try {
    const file = checkedName(entry);
    const bytes = await fs.readBytes(`${RECORDINGS_FOLDER}/${file}`);
    setUploadFile({
      name: file,
      size: bytes.byteLength,
      type: 'video/mp4',
      data: new Blob([bytes as BlobPart], { type: 'video/mp4' }),
      recording: file,
    });
    // An earlier file's failure must not show under this file's name.
    setErrorMessage('');
    showView('configure');
  } catch (error) {
    console.error('Make slides failed:', error);
  }
}

export async function deleteRecording(entry: RecordingEntry): Promise<void> {
  if (!dialogs.confirm(`Delete recording '${recordingDate(entry)}'? No slides have been made from it.`)) return;
  try {
    const file = checkedName(entry);
    await fs.remove(`${RECORDINGS_FOLDER}/${file}`);
    console.info('Deleted recording:', file);
  } catch (error) {
    console.error('Delete recording failed:', error);
  }
  await refreshRecordings();
}
