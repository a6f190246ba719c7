// The files the recorder writes: where they go, the name each is given at its start, and
// that name read back. Free of any file access.
import { isPathSegment } from '../../util/names';

/** Where the recorder writes, relative to the home folder. */
export const RECORDINGS_FOLDER = 'Vantiro/recordings';

/** The name given by recordingFileName, and no other. */
const RECORDER_FILE = /^vantiro_rec_(\d{1,16})\.mp4$/;

/** The name of the file a recording started at that time is written to. */
export function recordingFileName(nowMs: number): string {
  return `vantiro_rec_${nowMs}.mp4`;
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
  return isPathSegment(name) && recordingStart(name) !== null ? name : null;
}
