import { defineStore } from '../../state/defineStore';

export type View = 'home' | 'configure' | 'processing' | 'results' | 'cloud' | 'settings';

export interface NavigationState {
  view: View;
  /** The one error slot; the configure view shows it as a banner. */
  errorMessage: string;
}

export const useNavigation = defineStore<NavigationState>(() => ({ view: 'home', errorMessage: '' }));

export function showView(view: View): void {
  useNavigation.setState({ view });
}

export function setErrorMessage(errorMessage: string): void {
  useNavigation.setState({ errorMessage });
}

/** "New" is highlighted for every step of making a deck. */
export function navSection(view: View): 'new' | 'cloud' | 'settings' {
  if (view === 'cloud') return 'cloud';
  if (view === 'settings') return 'settings';
  return 'new';
}
