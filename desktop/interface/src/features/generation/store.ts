import { defineStore } from '../../state/defineStore';
import { initialContext, initialOptions, type DeckOptions, type MeetingContext } from './logic';
import type { UploadFile } from './uploadFile';

/**
 * The generation inputs: the file a deck is made from, set by the features that bring one
 * and emptied by a start over, and the meeting context and deck options, kept for the life
 * of the main screen (a reset leaves them).
 */
export interface GenerationState {
  uploadFile: UploadFile | null;
  context: MeetingContext;
  focusInput: string;
  options: DeckOptions;
  /** A deck is being made now; there is never more than one at a time. */
  running: boolean;
}

export const useGeneration = defineStore<GenerationState>(() => ({
  uploadFile: null,
  context: initialContext(),
  focusInput: '',
  options: initialOptions(),
  running: false,
}));

export function setUploadFile(uploadFile: UploadFile | null): void {
  useGeneration.setState({ uploadFile });
}

export function updateContext(changes: Partial<MeetingContext>): void {
  useGeneration.setState((s) => ({ context: { ...s.context, ...changes } }));
}

export function updateOptions(changes: Partial<DeckOptions>): void {
  useGeneration.setState((s) => ({ options: { ...s.options, ...changes } }));
}
