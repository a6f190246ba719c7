import { invoke } from '../../platform/commands';
import { currentLibraryRoot } from '../account/libraryRoot';

/**
 * "Open recordings folder" shows the signed-in account's library root, where its decks
 * are kept, and not the recorder's own folder: the name is the control's, the folder is
 * the one users come looking for. The backend creates it when it is missing.
 */
export async function openRecordingsFolder(): Promise<void> {
  try {
    await invoke('open_recordings_folder', { rel: currentLibraryRoot() });
  } catch (error) {
    console.error('open folder failed:', error);
  }
}
