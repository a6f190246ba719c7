import { dialogs, fs } from '../../platform/shell';
import { inTurn } from '../../util/inTurn';
import { isPathSegment } from '../../util/names';
import { setUploadFile } from '../generation/store';
import { onLibraryListed } from '../library/actions';
import { useLibrary } from '../library/store';
import { setErrorMessage, showView } from '../navigation/store';
import { onRecordingReleased } from '../recording/actions';
import { fileSize } from '../recording/fileSize';
import { RECORDINGS_FOLDER, recordingStart } from '../recording/recorderFiles';
import { useRecording } from '../recording/store';
import { recordingDate, unsavedRecordings, type RecordingEntry } from './logic';
import { mp4Length } from './mp4Length';
import { useRecordings, type RecordingFacts } from './store';

/**
 * The size and length of a finished recording file; unknown parts are null. The desktop
 * hands over the file's boxes without the media data, so even a long recording is
 * measured to its last whole fragment without being read.
 */
async function measure(file: string): Promise<RecordingFacts> {
  const known = useRecordings.getState().recordingFacts[file];
  if (known) return known;
  try {
    const skim = await fs.mp4Boxes(`${RECORDINGS_FOLDER}/${file}`);
    const length = mp4Length(skim.boxes);
    const facts = { size: skim.size, seconds: length.fromFragments ?? length.fromHeader };
    useRecordings.setState((s) => ({ recordingFacts: { ...s.recordingFacts, [file]: facts } }));
    return facts;
  } catch (error) {
    console.error('Failed to read recording:', file, error);
    return { size: null, seconds: null };
  }
}

/**
 * Lists the recordings that no deck of the library was made from, newest first, leaving
 * out the one being written. Refreshes run one after another.
 */
export const refreshRecordings = inTurn(async (): Promise<void> => {
  try {
    if (!(await fs.exists(RECORDINGS_FOLDER))) {
      useRecordings.setState({ recordings: [] });
      return;
    }
    const names = (await fs.list(RECORDINGS_FOLDER)).filter((e) => !e.is_dir && isPathSegment(e.name)).map((e) => e.name);
    const madeInto = new Set(useLibrary.getState().history.flatMap((e) => (e.recording ? [e.recording] : [])));
    const entries: RecordingEntry[] = [];
    for (const { file, startedMs } of unsavedRecordings(names, madeInto, useRecording.getState().writingFile)) {
      entries.push({ file, startedMs, ...(await measure(file)) });
    }
    // A recording may have started while the files were measured.
    const writing = useRecording.getState().writingFile;
    useRecordings.setState({ recordings: entries.filter((e) => e.file !== writing) });
  } catch (error) {
    console.error('Failed to list recordings:', error);
  }
});

function checkedName(entry: RecordingEntry): string {
  if (!isPathSegment(entry.file) || recordingStart(entry.file) === null) {
    throw new Error(`unusable recording name ${JSON.stringify(entry.file)}`);
  }
  return entry.file;
}

/** "Make slides": the recording becomes the upload file and the configure view opens. */
export async function makeSlidesFrom(entry: RecordingEntry): Promise<void> {
  try {
    const file = checkedName(entry);
    const path = `${RECORDINGS_FOLDER}/${file}`;
    // The recording stays on disk: the desktop sends it to the service.
    setUploadFile({ name: file, size: await fileSize(path), type: 'video/mp4', path, recording: file });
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

/**
 * Keeps the list following what it is made from: each listing of the library (the decks
 * name the recordings they were made from) and each file the recorder lets go of. Gives
 * back the function that stops it.
 */
export function followLibraryAndRecorder(): () => void {
  const stopFollowingLibrary = onLibraryListed(refreshRecordings);
  const stopFollowingRecorder = onRecordingReleased(() => void refreshRecordings());
  return () => {
    stopFollowingLibrary();
    stopFollowingRecorder();
  };
}
