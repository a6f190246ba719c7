import { defineStore } from '../../state/defineStore';
import { initialContext, initialOptions, type DeckOptions, type MeetingContext } from './logic';

/** The generation inputs; kept for the life of the main screen (a reset leaves them). */
export interface GenerationState {
  context: MeetingContext;
  focusInput: string;
  options: DeckOptions;
  /** A deck is being made now; there is never more than one at a time. */
  running: boolean;
}

export const useGeneration = defineStore<GenerationState>(() => ({
  context: initialContext(),
  focusInput: '',
  options: initialOptions(),
  running: false,
}));

export function updateContext(changes: Partial<MeetingContext>): void {
  useGeneration.setState((s) => ({ context: { ...s.context, ...changes } }));
}

export function updateOptions(changes: Partial<DeckOptions>): void {
  useGeneration.setState((s) => ({ options: { ...s.options, ...changes } }));
}
