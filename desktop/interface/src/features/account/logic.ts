/**
 * A user id from the service names a folder under the home folder, so it must be one
 * plain path segment: no separators, no dot names, no control characters.
 */
export function safeUserId(value: unknown): string | null {
  const id = typeof value === 'number' && Number.isSafeInteger(value) ? String(value) : value;
  if (typeof id !== 'string' || id === '' || id.length > 200) return null;
  if (id === '.' || id === '..') return null;
  if (/[/\\\u0000-\u001f\u007f]/.test(id)) return null;
  return id;
}
