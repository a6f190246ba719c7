import { defineStore } from '../../state/defineStore';
import type { HistoryEntry, MeetingGroup } from './logic';
import type { RecordingEntry } from './recordings';

/** What was found out about a finished recording file; it does not change any more. */
export interface RecordingFacts {
  size: number | null;
  seconds: number | null;
}

export interface LibraryState {
  history: HistoryEntry[];
  groups: MeetingGroup[];
  /** Slugs of the expanded groups; all collapsed at start, never saved. */
  expanded: string[];
  newGroupOpen: boolean;
  newGroupText: string;
  /** The meeting whose move list is open. */
  moveOpen: string | null;
  /** Recordings that no saved deck was made from, newest first. */
  recordings: RecordingEntry[];
  /** Size and length of the recordings measured so far, by file name. */
  recordingFacts: Record<string, RecordingFacts>;
}

export const useLibrary = defineStore<LibraryState>(() => ({
  history: [],
  groups: [],
  expanded: [],
  newGroupOpen: false,
  newGroupText: '',
  moveOpen: null,
  recordings: [],
  recordingFacts: {},
}));
