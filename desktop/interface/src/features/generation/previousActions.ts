// The action items of a previous meeting, which a new deck reports progress on: read from
// the slides of its deck, and the start of them shown under the selector. Free of any I/O.
import { textRuns } from '../deck/logic';

export const NO_ACTION_ITEMS = 'No action items found from this meeting.';

const ACTION_WORDS = ['action', 'next step', 'follow'];

/**
 * Action items from the slides of a previous deck: in slide entry name order, the runs
 * longer than five characters of every slide that speaks of actions, next steps or
 * follow-ups, one a line; null when there are none. A slide's title run (its first
 * non-empty run, as the viewer reads it) is a heading such as "Action Items", not an
 * item: taken as one, it would come back as an item of its own at every meeting.
 */
export function actionItemsFromSlides(slides: Array<{ name: string; xml: string }>): string | null {
  const items: string[] = [];
  for (const slide of [...slides].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
    const lower = slide.xml.toLowerCase();
    if (!ACTION_WORDS.some((w) => lower.includes(w))) continue;
    items.push(...textRuns(slide.xml).slice(1).filter((run) => run.length > 5));
  }
  return items.length > 0 ? items.join('\n') : null;
}

export const PREVIEW_LIMIT = 300;

/** The start of the previous meeting's action items shown under the selector. */
export function actionsPreview(text: string): string {
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_LIMIT)}...` : text;
}
