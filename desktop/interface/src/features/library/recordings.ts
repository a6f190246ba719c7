// The recordings folder: which files in it are the recorder's, which of them no saved
// deck was made from, and how a row of the list reads. Free of any file access.
import { formatElapsed } from '../recording/logic';
import { mebibytes } from '../../ui/format';
import { isSafeName } from './logic';

/** Where the recorder writes, relative to the home folder. */
export const RECORDINGS_FOLDER = 'Vantiro/recordings';

const RECORDER_FILE = /^vantiro_rec_(\d{1,16})\.mp4$/;

/** One recording of the list. */
export interface RecordingEntry {
  /** The file's name in the recordings folder. */
  file: string;
  /** When the recording started, in milliseconds since the Unix epoch (from its name). */
  startedMs: number;
  /** Bytes, or null while unknown. */
  size: number | null;
  /** Seconds, or null while unknown. */
  seconds: number | null;
}

/** The start time in a recorder file's name, or null for any other name. */
export function recordingStart(name: string): number | null {
  const match = RECORDER_FILE.exec(name);
  if (!match) return null;
  const ms = Number(match[1]);
  return Number.isSafeInteger(ms) ? ms : null;
}

/**
 * The name of a file directly in the recordings folder, from its home-relative path;
 * null for any other path.
 */
export function recordingFileInFolder(relativePath: string): string | null {
  const prefix = `${RECORDINGS_FOLDER}/`;
  if (!relativePath.startsWith(prefix)) return null;
  const name = relativePath.slice(prefix.length);
  return isSafeName(name) && recordingStart(name) !== null ? name : null;
}

/**
 * The recorder's files that no saved deck was made from and that are not being written,
 * newest first.
 */
export function unsavedRecordings(names: string[], madeInto: ReadonlySet<string>, writing: string | null): Array<{ file: string; startedMs: number }> {
  return names
    .flatMap((file) => {
      const startedMs = recordingStart(file);
      return startedMs === null || madeInto.has(file) || file === writing ? [] : [{ file, startedMs }];
    })
    .sort((a, b) => b.startedMs - a.startedMs);
}

/** "Mar 5, 09:07" in the user's locale. */
export function recordingDate(entry: RecordingEntry): string {
  return new Date(entry.startedMs).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

/** "12:34", or "—" while the length is unknown. */
export function recordingLength(entry: RecordingEntry): string {
  return entry.seconds === null ? '—' : formatElapsed(Math.round(entry.seconds));
}

/** "42.5 MB", or "—" while the size is unknown. */
export function recordingSize(entry: RecordingEntry): string {
  return entry.size === null ? '—' : `${mebibytes(entry.size)} MB`;
}
