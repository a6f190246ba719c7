import { fs, zip } from '../../platform/shell';
import { currentLibraryRoot } from '../account/libraryRoot';
import { slideEntriesByName } from '../deck/logic';
import { withArchive } from '../deck/reader';
import { isSafeName } from '../library/logic';
import { NO_ACTION_ITEMS, actionItemsFromSlides } from './previousActions';
import { updateContext } from './store';

/**
 * Fills the previous meeting and the action items read from its deck into the meeting
 * context; a folder without a deck has none.
 */
export async function readPreviousActions(folder: string): Promise<void> {
  try {
    if (!isSafeName(folder)) throw new Error(`unusable meeting folder name ${JSON.stringify(folder)}`);
    const dir = `${currentLibraryRoot()}/${folder}`;
    if (!(await fs.exists(`${dir}/metadata.json`))) return;
    let items: string | null = null;
    if (await fs.exists(`${dir}/slides.pptx`)) {
      items = await withArchive({ path: `${dir}/slides.pptx` }, async (handle, entries) => {
        const slides = [];
        for (const name of slideEntriesByName(entries)) slides.push({ name, xml: await zip.readText(handle, name) });
        return actionItemsFromSlides(slides);
      });
    }
    updateContext({ previousMeeting: folder, previousActions: items || NO_ACTION_ITEMS });
  } catch (error) {
    console.error('Failed to load previous meeting:', error);
  }
}
