import { errorText } from '../../ui/errors';
import { service } from '../../platform/service';
import { isPathSegment } from '../../util/names';
import { clipboard, dialogs, fs, opener, zip } from '../../platform/shell';
import { currentKey } from '../account/store';
import { currentLibraryRoot } from '../account/libraryRoot';
import { setErrorMessage, showView } from '../navigation/store';
import {
  PPTX_TYPE,
  cachedPictureName,
  deckFileName,
  pictureFileName,
  pngBytes,
  pngDataUrl,
  previewEntries,
  slideMailLink,
  slidesText,
  type SlideRecord,
} from './logic';
import { readSlides, withArchive } from './reader';
import { useDeck, type Deck } from './store';

export const SAVED_FLAG_MS = 3000;

/** Reads the deck's slides into the list and makes the first current. */
export async function readDeckSlides(deck: Deck): Promise<SlideRecord[]> {
  try {
    const slides = await readSlides(deck.bytes);
    useDeck.setState({ slides, current: 0 });
    return slides;
  } catch (error) {
    // An unreadable deck shows the placeholder card rather than another deck's slides.
    console.error('Failed to parse PPTX:', error);
    useDeck.setState({ slides: [], current: 0 });
    return [];
  }
}

/** Asks the service for the slide pictures; with a folder they are cached beside the deck. */
export async function fetchAndCacheImages(deck: Deck, folder?: string): Promise<void> {
  useDeck.setState({ progressMessage: 'Rendering slide previews...' });
  try {
    const apiKey = currentKey();
    if (!apiKey) return;
    const answer = await service.pptxToImages(apiKey, deck.bytes);
    if (!answer.ok) {
      console.error('pptx-to-images failed:', answer.status);
      return;
    }
    const archive = await answer.bytes();
    const dir = folder !== undefined && isPathSegment(folder) ? `${currentLibraryRoot()}/${folder}` : null;
    const images = await withArchive(archive, async (handle, entries) => {
      const list: string[] = [];
      // Only plain "slide_NN.png" entries are taken: the archive comes from the network
      // and its names must not reach a path outside the meeting folder.
      for (const entry of previewEntries(entries)) {
        const bytes = await zip.readBytes(handle, entry);
        list.push(pngDataUrl(bytes));
        if (dir !== null) {
          try {
            await fs.writeBytes(`${dir}/${entry}`, bytes);
          } catch (error) {
            console.error('Failed to cache image:', error);
          }
        }
      }
      return list;
    });
    useDeck.setState({ images });
  } catch (error) {
    console.error('fetchAndCacheImages failed:', error);
  }
}

/** The cached pictures of a meeting, or the service's when the first one is missing. */
export async function loadCachedImages(folder: string, deck: Deck): Promise<void> {
  try {
    const dir = `${currentLibraryRoot()}/${folder}`;
    const images: string[] = [];
    for (let n = 1; ; n += 1) {
      const path = `${dir}/${cachedPictureName(n)}`;
      if (!(await fs.exists(path))) break;
      images.push(pngDataUrl(await fs.readBytes(path)));
    }
    if (images.length > 0) {
      useDeck.setState({ images });
      return;
    }
  } catch (error) {
    console.error('loadCachedImages failed, refetching:', error);
  }
  await fetchAndCacheImages(deck, folder);
}

/** Opens a meeting of the library in the results view. */
export async function openMeeting(folder: string): Promise<void> {
  try {
    if (!isPathSegment(folder)) throw new Error(`unusable meeting folder name ${JSON.stringify(folder)}`);
    const path = `${currentLibraryRoot()}/${folder}/slides.pptx`;
    if (!(await fs.exists(path))) return;
    const bytes = await fs.readBytes(path);
    const deck: Deck = { bytes, size: bytes.byteLength, type: PPTX_TYPE };
    useDeck.setState({ deck, images: [], zoomed: null });
    await readDeckSlides(deck);
    showView('results');
    await loadCachedImages(folder, deck);
  } catch (error) {
    console.error('Failed to open meeting:', error);
  }
}

export async function copySlidesText(positions: Iterable<number>): Promise<void> {
  try {
    await clipboard.writeText(slidesText(useDeck.getState().slides, positions));
  } catch {
    // Nothing to tell: the clipboard keeps what it had.
  }
}

export async function copyImage(index: number): Promise<void> {
  try {
    const image = useDeck.getState().images[index];
    if (image === undefined) return;
    await clipboard.writePng(pngBytes(image));
  } catch (error) {
    console.error('Copy image failed:', error);
  }
}

export async function saveImage(index: number): Promise<void> {
  try {
    const image = useDeck.getState().images[index];
    if (image === undefined) return;
    const path = await dialogs.save({
      defaultName: pictureFileName(index),
      filters: [{ name: 'Image', extensions: ['png'] }],
    });
    if (path === null) return;
    await fs.writeBytes(path, pngBytes(image));
  } catch (error) {
    console.error('Save image failed:', error);
  }
}

export async function mailSlide(index: number): Promise<void> {
  const slide = useDeck.getState().slides[index];
  if (!slide) return;
  try {
    await opener.openUrl(slideMailLink(slide));
  } catch (error) {
    console.error('Email slide failed:', error);
  }
}

let savedTimer: ReturnType<typeof setTimeout> | undefined;

/** "Download PPTX": the deck to a file the user chooses. */
export async function saveDeckFile(): Promise<void> {
  const { deck, slides } = useDeck.getState();
  if (!deck) return;
  try {
    const path = await dialogs.save({
      defaultName: deckFileName(slides, new Date()),
      filters: [{ name: 'PowerPoint', extensions: ['pptx'] }],
    });
    if (path === null) return;
    await fs.writeBytes(path, deck.bytes);
    useDeck.setState({ saved: true });
    clearTimeout(savedTimer);
    savedTimer = setTimeout(() => useDeck.setState({ saved: false }), SAVED_FLAG_MS);
  } catch (error) {
    console.error('Save failed:', error);
    setErrorMessage(`Failed to save file: ${errorText(error)}`);
  }
}
