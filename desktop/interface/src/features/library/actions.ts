import { invoke } from '../../platform/commands';
import { dialogs, fs } from '../../platform/shell';
import { inTurn } from '../../util/inTurn';
import { Listeners } from '../../util/listeners';
import { LEGACY_LIBRARY_ROOT, currentLibraryRoot, libraryRoot } from '../account/libraryRoot';
import { useAccount } from '../account/store';
import {
  distinctFolderName,
  historyEntry,
  isSafeName,
  libraryJson,
  meetingFolderName,
  metadataWithGroup,
  newMetadata,
  parseGroups,
  sortHistory,
  withMeetingIn,
  withoutMeeting,
  type HistoryEntry,
  type MeetingGroup,
} from './logic';
import { newGroupFolder } from './groupFolder';
import { useLibrary } from './store';

export const GROUPS_FILE = 'Vantiro/groups.json';

/** Moves meeting folders left in the shared legacy root into the user's own root. */
async function migrateLegacyMeetings(root: string): Promise<void> {
  try {
    if (!(await fs.exists(LEGACY_LIBRARY_ROOT))) return;
    const legacy = (await fs.list(LEGACY_LIBRARY_ROOT)).filter((e) => e.is_dir && isSafeName(e.name));
    if (legacy.length === 0) return;
    await fs.mkdir(root);
    const present = new Set((await fs.list(root)).map((e) => e.name));
    for (const { name } of legacy) {
      if (present.has(name)) continue;
      try {
        await invoke('move_dir', { from: `${LEGACY_LIBRARY_ROOT}/${name}`, to: `${root}/${name}` });
      } catch (error) {
        console.error(`Migration: could not move ${name}:`, error);
      }
    }
    console.info('Migrated legacy meetings into user namespace');
  } catch (error) {
    console.error('Migration check failed:', error);
  }
}

const listedListeners = new Listeners<[]>();

/**
 * Listens for the end of each listing, whether or not it found a library; a listing ends
 * once its listeners have finished, one after another. Gives back the unlisten function.
 */
export function onLibraryListed(listener: () => Promise<void>): () => void {
  return listedListeners.add(listener);
}

/**
 * Lists the meetings of the current root, latest first, into the history list. Listings
 * run one after another, so that two of them never move the same legacy folder.
 */
export const listLibrary = inTurn(async (): Promise<void> => {
  await listMeetings();
  await listedListeners.tellInTurn();
});

async function listMeetings(): Promise<void> {
  try {
    const userId = useAccount.getState().userId;
    const root = libraryRoot(userId);
    const existed = await fs.exists(root);
    if (userId) await migrateLegacyMeetings(root);
    if (existed || (await fs.exists(root))) {
      useLibrary.setState({ history: sortHistory(await meetingsIn(root)), listedRoot: root });
    } else if (useLibrary.getState().listedRoot !== root) {
      // A root that is not there keeps the list it had (a folder gone for a moment must
      // not empty the sidebar), unless that list is another account's: then it is empty.
      useLibrary.setState({ history: [], listedRoot: root });
    }
  } catch (error) {
    console.error('Failed to load history:', error);
  }
}

/** One entry per meeting folder of `root`, in the order of the folder listing. */
async function meetingsIn(root: string): Promise<HistoryEntry[]> {
  const entries: HistoryEntry[] = [];
  for (const { name, is_dir } of await fs.list(root)) {
    // A name that could leave the root is not a meeting of this library.
    if (!is_dir || !isSafeName(name)) continue;
    const metadata = `${root}/${name}/metadata.json`;
    let parsed: unknown = null;
    try {
      if (await fs.exists(metadata)) parsed = JSON.parse(await fs.readText(metadata));
    } catch {
      parsed = null;
    }
    entries.push(historyEntry(name, parsed));
  }
  return entries;
}

/**
 * Saves a generated deck into a new meeting folder, listed under `title`, and gives back
 * the folder's name; `recording` names the file of the recordings folder it was made
 * from, if any. A second deck within the same minute gets its own folder ("-2", "-3",
 * ...) rather than replacing the first.
 */
export async function saveDeckToLibrary(
  bytes: Uint8Array,
  title: string,
  slideCount: number,
  recording?: string,
): Promise<string | null> {
  try {
    const now = new Date();
    const root = currentLibraryRoot();
    await fs.mkdir(root);
    const folder = await distinctFolderName(meetingFolderName(now), (name) => fs.exists(`${root}/${name}`));
    const dir = `${root}/${folder}`;
    await fs.mkdir(dir);
    await fs.writeBytes(`${dir}/slides.pptx`, bytes);
    await fs.writeText(`${dir}/metadata.json`, newMetadata(title, now, bytes.byteLength, slideCount, recording));
    await listLibrary();
    return folder;
  } catch (error) {
    console.error('Auto-save failed:', error);
    return null;
  }
}

/** Saves the group list; the list in memory changes only once it is written. */
async function saveGroups(groups: MeetingGroup[]): Promise<boolean> {
  try {
    await fs.writeText(GROUPS_FILE, libraryJson(groups));
    useLibrary.setState({ groups });
    return true;
  } catch (error) {
    console.error('Failed to save groups:', error);
    return false;
  }
}

export async function loadGroups(): Promise<void> {
  try {
    if (!(await fs.exists(GROUPS_FILE))) return;
    useLibrary.setState({ groups: parseGroups(await fs.readText(GROUPS_FILE)) });
  } catch (error) {
    console.error('Failed to load groups:', error);
  }
}

/** Sets or removes the mirror of the membership in a meeting's metadata; failures are ignored. */
async function mirrorGroup(folder: string, slug: string | null): Promise<void> {
  try {
    if (!isSafeName(folder)) return;
    const path = `${currentLibraryRoot()}/${folder}/metadata.json`;
    await fs.writeText(path, metadataWithGroup(await fs.readText(path), slug));
  } catch {
    // The groups file is what the display goes by.
  }
}

export async function deleteMeeting(entry: HistoryEntry): Promise<void> {
  if (!dialogs.confirm(`Delete '${entry.title}'?`)) return;
  try {
    const { folder } = entry;
    if (!isSafeName(folder)) throw new Error(`unusable meeting folder name ${JSON.stringify(folder)}`);
    await saveGroups(withoutMeeting(useLibrary.getState().groups, folder));
    const dir = `${currentLibraryRoot()}/${folder}`;
    if (await fs.exists(dir)) {
      try {
        const images = `${dir}/images`;
        if (await fs.exists(images)) {
          for (const { name } of await fs.list(images)) if (isSafeName(name)) await fs.remove(`${images}/${name}`);
          await fs.remove(images);
        }
      } catch (error) {
        console.error('Image cleanup:', error);
      }
      try {
        for (const { name, is_dir } of await fs.list(dir)) {
          if (!is_dir && isSafeName(name)) await fs.remove(`${dir}/${name}`);
        }
        await fs.remove(dir);
      } catch (error) {
        console.error('Folder cleanup:', error);
      }
    }
    console.info('Deleted meeting:', folder);
    await listLibrary();
  } catch (error) {
    console.error('Delete failed:', error);
  }
}

/** Creates a group from the new-group input's text. */
export async function createGroup(): Promise<void> {
  const name = useLibrary.getState().newGroupText.trim();
  if (name === '') return;
  const { groups } = useLibrary.getState();
  const slug = newGroupFolder(name, groups.map((g) => g.folder));
  await saveGroups([...groups, { name, folder: slug, meetings: [] }]);
  useLibrary.setState((s) => ({
    newGroupText: '',
    newGroupOpen: false,
    expanded: s.expanded.includes(slug) ? s.expanded : [...s.expanded, slug],
  }));
}

export async function deleteGroup(slug: string): Promise<void> {
  const { groups } = useLibrary.getState();
  const group = groups.find((g) => g.folder === slug);
  if (!group) return;
  if (!dialogs.confirm(`Delete group '${group.name}'? Meetings move back to Recent.`)) return;
  const members = groups.filter((g) => g.folder === slug).flatMap((g) => g.meetings);
  if (!(await saveGroups(groups.filter((g) => g.folder !== slug)))) return;
  for (const folder of members) await mirrorGroup(folder, null);
  await listLibrary();
}

export async function moveToGroup(folder: string, slug: string): Promise<void> {
  useLibrary.setState({ moveOpen: null });
  if (!(await saveGroups(withMeetingIn(useLibrary.getState().groups, folder, slug)))) return;
  await mirrorGroup(folder, slug);
}

export async function removeFromGroup(folder: string): Promise<void> {
  if (!(await saveGroups(withoutMeeting(useLibrary.getState().groups, folder)))) return;
  await mirrorGroup(folder, null);
}
