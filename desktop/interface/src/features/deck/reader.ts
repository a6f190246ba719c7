// Decks and preview archives are opened through the desktop shell's ZIP reader.
import { zip } from '../../platform/shell';
import { notesEntry, slideEntries, slideRecord, type SlideRecord } from './logic';

/** Runs the reader on an opened archive and closes it, whatever happens. */
export async function withArchive<T>(
  source: Uint8Array | { path: string },
  use: (handle: number, entries: string[]) => Promise<T>,
): Promise<T> {
  const archive = await zip.open(source);
  try {
    return await use(archive.handle, archive.entries);
  } finally {
    await zip.close(archive.handle).catch(() => {});
  }
}

/** The slides of a deck, in slide order, with their notes. */
export function readSlides(deck: Uint8Array): Promise<SlideRecord[]> {
  return withArchive(deck, async (handle, entries) => {
    const names = new Set(entries);
    const slides: SlideRecord[] = [];
    for (const [i, entry] of slideEntries(entries).entries()) {
      const xml = await zip.readText(handle, entry);
      const notes = names.has(notesEntry(i)) ? await zip.readText(handle, notesEntry(i)) : null;
      slides.push(slideRecord(i, xml, notes));
    }
    return slides;
  });
}
