import { defineStore } from '../../state/defineStore';
import type { HistoryEntry, MeetingGroup } from './logic';

export interface LibraryState {
  history: HistoryEntry[];
  /** The library root `history` was listed from (null before the first listing). */
  listedRoot: string | null;
  groups: MeetingGroup[];
  /** Slugs of the expanded groups; all collapsed at start, never saved. */
  expanded: string[];
  newGroupOpen: boolean;
  newGroupText: string;
  /** The meeting whose move list is open. */
  moveOpen: string | null;
}

export const useLibrary = defineStore<LibraryState>(() => ({
  history: [],
  listedRoot: null,
  groups: [],
  expanded: [],
  newGroupOpen: false,
  newGroupText: '',
  moveOpen: null,
}));
