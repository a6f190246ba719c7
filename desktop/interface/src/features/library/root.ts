/** Where meetings were kept before accounts had folders of their own. */
export const LEGACY_LIBRARY_ROOT = 'Vantiro/meetings';

/**
 * The home-relative folder holding the meeting folders of the signed-in account.
 * Worked out at each use so that every library operation follows the current account.
 */
export function libraryRoot(userId: string | null): string {
  return userId ? `Vantiro/users/${userId}/meetings` : LEGACY_LIBRARY_ROOT;
}
