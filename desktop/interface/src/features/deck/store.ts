import { defineStore } from '../../state/defineStore';
import type { SlideRecord } from './logic';

export interface Deck {
  bytes: Uint8Array;
  size: number;
  type?: string;
}

export interface DeckState {
  deck: Deck | null;
  progress: number;
  progressMessage: string;
  slides: SlideRecord[];
  current: number;
  /** The slide shown in the zoom window; null while it is closed. */
  zoomed: number | null;
  /** PNG data URLs, matched to slides by position. */
  images: string[];
  /** Set for a moment after the deck was saved. */
  saved: boolean;
}

export const useDeck = defineStore<DeckState>(() => ({
  deck: null,
  progress: 0,
  progressMessage: '',
  slides: [],
  current: 0,
  zoomed: null,
  images: [],
  saved: false,
}));

export function setProgress(progress: number, progressMessage: string): void {
  useDeck.setState({ progress, progressMessage });
}

export function toggleSelected(index: number): void {
  useDeck.setState((s) => ({
    slides: s.slides.map((slide) => (slide.index === index ? { ...slide, selected: !slide.selected } : slide)),
  }));
}
