import { defineStore } from '../../state/defineStore';
import type { RecordingEntry } from './logic';

/** What was found out about a finished recording file; it does not change any more. */
export interface RecordingFacts {
  size: number | null;
  seconds: number | null;
}

export interface RecordingsState {
  /** Recordings that no saved deck was made from, newest first. */
  recordings: RecordingEntry[];
  /** Size and length of the recordings measured so far, by file name. */
  recordingFacts: Record<string, RecordingFacts>;
}

export const useRecordings = defineStore<RecordingsState>(() => ({
  recordings: [],
  recordingFacts: {},
}));
