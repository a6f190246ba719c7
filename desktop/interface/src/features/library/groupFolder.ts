// The folder of a new group: the key that groups.json, the meetings' metadata and the
// sidebar know the group by. Every group gets one of its own; a group read from
// groups.json keeps the folder it was saved with.
import { NAME_MAX_BYTES, cutToUtf8Bytes, utf8Length } from '../../util/names';

/** The folder of a group whose name leaves nothing to make one from ("!!!", "?"). */
const FALLBACK_FOLDER = 'group';

/**
 * "Q2 Planning & Review" → "q2_planning_review", "日本 会議" → "日本_会議": the trimmed name
 * with its letters (with their marks) and digits of any script, "-" and spaces, the rest
 * left out; each run of spaces as "_"; lower-cased and in NFC, so that the same name typed
 * with composed or decomposed accents gives the same folder. A name of ASCII alone gives
 * the folder it always has.
 */
export function groupSlug(name: string): string {
  return name
    .normalize('NFC')
    .trim()
    .replace(/[^\p{L}\p{M}\p{N}\p{Zs}-]/gu, '')
    .replace(/\p{Zs}+/gu, '_')
    .toLowerCase()
    .normalize('NFC');
}

/**
 * The folder of a new group named `name`: its slug ("group" when the slug is empty),
 * followed by "-2", "-3", ... when one of the `taken` folders already has it, and cut to
 * fit in one path segment. It never holds "/" or ".", so it is never a dot name.
 */
export function newGroupFolder(name: string, taken: Iterable<string>): string {
  const used = new Set(taken);
  const base = groupSlug(name) || FALLBACK_FOLDER;
  for (let n = 1; ; n += 1) {
    const suffix = n === 1 ? '' : `-${n}`;
    const folder = cutToUtf8Bytes(base, NAME_MAX_BYTES - utf8Length(suffix)) + suffix;
    if (!used.has(folder)) return folder;
  }
}
