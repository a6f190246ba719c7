import type { View } from './store';

/** The view a location hash set by the tray menu asks for, or null for any other hash. */
export function viewForHash(hash: string): View | null {
  if (hash === '#settings') return 'settings';
  if (hash === '#record') return 'home';
  return null;
}
