import { useDeck } from '../features/deck/store';
import { setUploadFile } from '../features/generation/store';
import { useNavigation } from '../features/navigation/store';

/**
 * "New", "Back" and "New deck": back to an empty home view. The slides, pictures,
 * meeting context and deck options stay; without a deck the results view stays empty.
 */
export function startOver(): void {
  useNavigation.setState({ view: 'home', errorMessage: '' });
  setUploadFile(null);
  useDeck.setState({ deck: null, progress: 0, zoomed: null });
}
