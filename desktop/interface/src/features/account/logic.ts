import { isPathSegment } from '../../util/names';

/** Ids are far shorter; the limit only keeps a hostile answer from reaching the disk. */
const USER_ID_MAX_BYTES = 200;

/**
 * A user id from the service names a folder under the home folder, so it must be one
 * plain path segment: no separators, no dot names, no control characters, at most
 * 200 bytes of UTF-8.
 */
export function safeUserId(value: unknown): string | null {
  const id = typeof value === 'number' && Number.isSafeInteger(value) ? String(value) : value;
  return isPathSegment(id, USER_ID_MAX_BYTES) ? id : null;
}
