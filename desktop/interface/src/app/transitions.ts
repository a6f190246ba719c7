import { setUploadFile } from '../features/recording/store';
import { useNavigation } from '../features/navigation/store';

/** "New", "Back" and "New deck": back to an empty home view. */
export function startOver(): void {
  useNavigation.setState({ view: 'home', errorMessage: '' });
  setUploadFile(null);
}
