import { invoke } from '../../platform/commands';
import { currentLibraryRoot } from '../account/libraryRoot';

export async function openRecordingsFolder(): Promise<void> {
  try {
    await invoke('open_recordings_folder', { rel: currentLibraryRoot() });
  } catch (error) {
    console.error('open folder failed:', error);
  }
}
