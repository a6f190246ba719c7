// The recordings list: which of the recorder's files no saved deck was made from, and how
// a row of the list reads. Free of any file access.
import { mebibytes } from '../../ui/format';
import { formatElapsed } from '../recording/logic';
import { recordingStart } from '../recording/recorderFiles';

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
