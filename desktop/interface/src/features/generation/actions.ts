import { errorText } from '../../app/errors';
import { service } from '../../platform/service';
import { currentKey } from '../account/store';
import { fetchAndCacheImages, readDeckSlides } from '../deck/actions';
import { PPTX_TYPE } from '../deck/logic';
import { setProgress, useDeck, type Deck } from '../deck/store';
import { saveDeckToLibrary } from '../library/actions';
import { setErrorMessage, showView, useNavigation } from '../navigation/store';
import { useRecording } from '../recording/store';
import { PROGRESS_PERIOD_MS, PROGRESS_STEPS, deckForm } from './logic';
import { updateContext, useGeneration } from './store';

let script: ReturnType<typeof setInterval> | undefined;

function stopProgressScript(): void {
  if (script !== undefined) clearInterval(script);
  script = undefined;
}

/** Every eight seconds the next step of the script, until the last one. */
function startProgressScript(): void {
  stopProgressScript();
  let step = 0;
  script = setInterval(() => {
    const next = PROGRESS_STEPS[step];
    if (!next) return;
    step += 1;
    setProgress(...next);
  }, PROGRESS_PERIOD_MS);
}

/** "Generate slides", and the automatic start after a recording. */
export async function generate(): Promise<void> {
  const file = useRecording.getState().uploadFile;
  if (!file) return;
  const apiKey = currentKey();
  useNavigation.setState({ view: 'processing', errorMessage: '' });
  setProgress(0, '');
  startProgressScript();
  setProgress(5, 'Uploading recording...');
  try {
    if (!apiKey) throw new Error('Not signed in');
    const { options, context } = useGeneration.getState();
    const answer = await service.videoToPptx(apiKey, deckForm(file, options, context));
    stopProgressScript();
    if (!answer.ok) throw new Error(`Server error: ${answer.status}`);
    const bytes = await answer.bytes();
    const deck: Deck = { bytes, size: bytes.byteLength, type: PPTX_TYPE };
    useDeck.setState({ deck, images: [], zoomed: null });
    const slides = await readDeckSlides(deck);
    const folder = await saveDeckToLibrary(bytes, slides);
    await fetchAndCacheImages(deck, folder ?? undefined);
    setProgress(100, 'Done!');
    showView('results');
  } catch (error) {
    stopProgressScript();
    setErrorMessage(errorText(error) || 'Something went wrong');
    showView('configure');
  }
}

/** Enter or "Add" in the focus-area input. */
export function addFocusArea(): void {
  const { context, focusInput } = useGeneration.getState();
  const area = focusInput.trim();
  if (area === '' || context.focusAreas.includes(area)) return;
  updateContext({ focusAreas: [...context.focusAreas, area] });
  useGeneration.setState({ focusInput: '' });
}

export function removeFocusArea(area: string): void {
  const { context } = useGeneration.getState();
  updateContext({ focusAreas: context.focusAreas.filter((a) => a !== area) });
}
