// Where the signed-in account keeps its meetings: every feature that reads or writes a
// meeting folder goes by this, so that all of them follow a change of account.
import { useAccount } from './store';

/** Where meetings were kept before accounts had folders of their own. */
export const LEGACY_LIBRARY_ROOT = 'Vantiro/meetings';

/**
 * The home-relative folder holding the meeting folders of the signed-in account.
 * Worked out at each use so that every library operation follows the current account.
 */
export function libraryRoot(userId: string | null): string {
  return userId ? `Vantiro/users/${userId}/meetings` : LEGACY_LIBRARY_ROOT;
}

/** The library root of the account signed in now. */
export function currentLibraryRoot(): string {
  return libraryRoot(useAccount.getState().userId);
}
