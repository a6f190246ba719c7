import { errorText } from '../../ui/errors';
import { service } from '../../platform/service';
import { currentKey } from '../account/store';
import { fetchAndCacheImages, readDeckSlides } from '../deck/actions';
import { PPTX_TYPE } from '../deck/logic';
import { setProgress, useDeck, type Deck } from '../deck/store';
import { saveDeckToLibrary } from '../library/actions';
import { setErrorMessage, showView, useNavigation } from '../navigation/store';
import { PROGRESS_PERIOD_MS, PROGRESS_STEPS, deckForm, deckTitle, diskDeckForm } from './logic';
import { updateContext, useGeneration } from './store';
import type { UploadFile } from './uploadFile';

/**
 * The progress script of one generation: every eight seconds the next step, until the
 * last one. Each generation runs its own and gives back the function that stops it.
 */
function startProgressScript(): () => void {
  let step = 0;
  const script = setInterval(() => {
    const next = PROGRESS_STEPS[step];
    if (!next) return;
    step += 1;
    setProgress(...next);
  }, PROGRESS_PERIOD_MS);
  return () => clearInterval(script);
}

/**
 * "Generate slides", and the automatic start after a recording. One deck is made at a
 * time: a call while one is being made does nothing (finished recordings wait for their
 * turn before they ask, see the recording feature).
 */
export async function generate(): Promise<void> {
  const file = useGeneration.getState().uploadFile;
  if (!file || useGeneration.getState().running) return;
  useGeneration.setState({ running: true });
  try {
    await makeDeck(file);
  } finally {
    useGeneration.setState({ running: false });
  }
}

async function makeDeck(file: UploadFile): Promise<void> {
  const apiKey = currentKey();
  useNavigation.setState({ view: 'processing', errorMessage: '' });
  setProgress(0, '');
  const stopProgressScript = startProgressScript();
  setProgress(5, 'Uploading recording...');
  try {
    if (!apiKey) throw new Error('Not signed in');
    const { options, context } = useGeneration.getState();
    const answer =
      file.path !== undefined
        ? await service.videoToPptxFromDisk(apiKey, diskDeckForm(file, options, context))
        : await service.videoToPptx(apiKey, deckForm(file, options, context));
    stopProgressScript();
    if (!answer.ok) throw new Error(`Server error: ${answer.status}`);
    const bytes = await answer.bytes();
    const deck: Deck = { bytes, size: bytes.byteLength, type: PPTX_TYPE };
    useDeck.setState({ deck, images: [], zoomed: null });
    const slides = await readDeckSlides(deck);
    const title = deckTitle(useGeneration.getState().context, slides);
    const folder = await saveDeckToLibrary(bytes, title, slides.length, file.recording);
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
