import { invoke } from '../../platform/commands';
import { useAccount } from '../account/store';
import { libraryRoot } from '../library/root';

export async function openRecordingsFolder(): Promise<void> {
  try {
    await invoke('open_recordings_folder', { rel: libraryRoot(useAccount.getState().userId) });
  } catch (error) {
    console.error('open folder failed:', error);
  }
}
