// Names that become one segment of a path on the user's disk. Linux limits a segment to
// 255 bytes of UTF-8, not 255 characters: a name of 100 four-byte characters is 400 bytes
// (and 200 UTF-16 units, which is what String.length counts), so every limit here is in bytes.

/** The most bytes one segment of a path may have. */
export const NAME_MAX_BYTES = 255;

const utf8 = new TextEncoder();

/** The length of the text in UTF-8 bytes. */
export function utf8Length(text: string): number {
  return utf8.encode(text).byteLength;
}

/**
 * The longest start of the text that fits in maxBytes of UTF-8, cut between code
 * points, so that no half of a surrogate pair or of a multi-byte sequence is left.
 */
export function cutToUtf8Bytes(text: string, maxBytes: number): string {
  let bytes = 0;
  let end = 0;
  for (const point of text) {
    const size = utf8Length(point);
    if (bytes + size > maxBytes) break;
    bytes += size;
    end += point.length;
  }
  return text.slice(0, end);
}

/**
 * Whether a name read from disk, a library file or the service may become one segment of
 * a path: not empty, at most maxBytes of UTF-8, no separators, no dot names, no control
 * characters.
 */
export function isPathSegment(name: unknown, maxBytes: number = NAME_MAX_BYTES): name is string {
  return (
    typeof name === 'string' &&
    name !== '' &&
    name !== '.' &&
    name !== '..' &&
    !/[/\\\u0000-\u001f\u007f]/.test(name) &&
    utf8Length(name) <= maxBytes
  );
}
