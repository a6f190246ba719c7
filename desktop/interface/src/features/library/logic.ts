// The library's names, files and orderings, free of any file access.
import { isPathSegment } from '../../util/names';

/** One meeting of the library list. */
export interface HistoryEntry {
  folder: string;
  title: string;
  date: string;
  size: number;
  /** The recording (a file name in the recordings folder) the deck was made from. */
  recording?: string;
}

/** One group of "groups.json", in display order. */
export interface MeetingGroup {
  name: string;
  folder: string;
  meetings: string[];
}

export const RECENT_LIMIT = 15;
/** The metadata key, after the others, naming the recording a deck was made from. */
export const RECORDING_KEY = 'recording_file';

/**
 * A name read from disk, a library file or the service that is about to become one
 * segment of a path: no separators, no dot names, no control characters, at most 255
 * bytes of UTF-8.
 */
export function isSafeName(name: unknown): name is string {
  return isPathSegment(name);
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The folder of a deck saved at that local time, e.g. 2024-03-05_0907. */
export function meetingFolderName(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}_${pad(at.getHours())}${pad(at.getMinutes())}`;
}

/** The first of base, base-2, base-3, ... that is not taken. */
export async function distinctFolderName(base: string, taken: (name: string) => Promise<boolean>): Promise<string> {
  if (!(await taken(base))) return base;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}-${n}`;
    if (!(await taken(candidate))) return candidate;
  }
}

/** The library's JSON files: 2-space indentation, no line feed at the end. */
export function libraryJson(value: unknown): string {
  return JSON.stringify(value, null, 2);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The recording a deck's parsed metadata names, if it names a usable one. */
export function recordingOfMetadata(metadata: unknown): string | null {
  if (!isObject(metadata)) return null;
  const value = metadata[RECORDING_KEY];
  return isSafeName(value) ? value : null;
}

/** A list entry from a folder and its parsed metadata (anything unusable falls back). */
export function historyEntry(folder: string, metadata: unknown): HistoryEntry {
  const m = isObject(metadata) ? metadata : {};
  const title = typeof m.title === 'string' && m.title !== '' ? m.title : folder;
  const date = typeof m.date === 'string' ? m.date : '';
  const size = typeof m.size === 'number' && Number.isFinite(m.size) ? m.size : 0;
  const recording = recordingOfMetadata(m);
  return { folder, title, date, size, ...(recording !== null ? { recording } : {}) };
}

/** Latest first by the date text; undated last; ties keep the listing order. */
export function sortHistory(entries: HistoryEntry[]): HistoryEntry[] {
  return entries
    .map((entry, i) => ({ entry, i }))
    .sort((a, b) => {
      if (a.entry.date === b.entry.date) return a.i - b.i;
      if (a.entry.date === '') return 1;
      if (b.entry.date === '') return -1;
      return a.entry.date < b.entry.date ? 1 : -1;
    })
    .map(({ entry }) => entry);
}

/**
 * The new metadata file of a saved deck, keys in their stored order; a deck made from one
 * of the recorder's files names it in a last key.
 */
export function newMetadata(title: string, at: Date, size: number, slides: number, recording?: string): string {
  return libraryJson({ title, date: at.toISOString(), size, slides, ...(recording ? { [RECORDING_KEY]: recording } : {}) });
}

/** The metadata text with `group` set (kept in place, or appended) or removed. */
export function metadataWithGroup(text: string, slug: string | null): string {
  const parsed: unknown = JSON.parse(text);
  if (!isObject(parsed)) throw new Error('metadata is not an object');
  if (slug === null) delete parsed.group;
  else parsed.group = slug;
  return libraryJson(parsed);
}

/**
 * The groups of "groups.json". Groups of the wrong shape are dropped, and so are
 * meeting names that could not name a folder.
 */
export function parseGroups(text: string): MeetingGroup[] {
  const parsed: unknown = JSON.parse(text);
  if (!Array.isArray(parsed)) throw new Error('groups file is not a list');
  return parsed.filter(isObject).flatMap((g) =>
    typeof g.name === 'string' && typeof g.folder === 'string'
      ? [
          {
            name: g.name,
            folder: g.folder,
            meetings: Array.isArray(g.meetings) ? g.meetings.filter(isSafeName) : [],
          },
        ]
      : [],
  );
}

/** The groups with the meeting in none of them. */
export function withoutMeeting(groups: MeetingGroup[], folder: string): MeetingGroup[] {
  return groups.map((g) => ({ ...g, meetings: g.meetings.filter((m) => m !== folder) }));
}

/** The groups with the meeting moved to the end of every group of that slug. */
export function withMeetingIn(groups: MeetingGroup[], folder: string, slug: string): MeetingGroup[] {
  return withoutMeeting(groups, folder).map((g) => (g.folder === slug ? { ...g, meetings: [...g.meetings, folder] } : g));
}

/** The latest ungrouped meetings shown under "Recent". */
export function recentEntries(history: HistoryEntry[], groups: MeetingGroup[]): HistoryEntry[] {
  const grouped = new Set(groups.flatMap((g) => g.meetings));
  return history.filter((e) => !grouped.has(e.folder)).slice(0, RECENT_LIMIT);
}

/** A group's meetings that are in the list, in list order. */
export function groupEntries(history: HistoryEntry[], group: MeetingGroup): HistoryEntry[] {
  const members = new Set(group.meetings);
  return history.filter((e) => members.has(e.folder));
}

const monthDay: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
const monthDayTime: Intl.DateTimeFormatOptions = { ...monthDay, hour: '2-digit', minute: '2-digit' };

function formatDate(entry: HistoryEntry, options: Intl.DateTimeFormatOptions): string {
  if (entry.date === '') return entry.folder;
  const at = new Date(entry.date);
  return Number.isNaN(at.getTime()) ? entry.folder : at.toLocaleString(undefined, options);
}

/** "Mar 5, 09:07" in the user's locale; the folder name without a date. */
export function entryDateTime(entry: HistoryEntry): string {
  return formatDate(entry, monthDayTime);
}

/** "Mar 5" in the user's locale; the folder name without a date. */
export function entryDay(entry: HistoryEntry): string {
  return formatDate(entry, monthDay);
}
