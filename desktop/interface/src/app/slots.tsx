// Places in the layout that the generation, viewer, library and cloud features fill.
// Each is its own component so that a feature replaces exactly one of them.

/** Left half of the home view: the meeting context form. */
export function MeetingContextSlot() {
  return <div className="slot slot--meeting-context" data-slot="meeting-context" />;
}

/** Configure view: the deck options and the "Generate slides" action. */
export function DeckOptionsSlot() {
  return <div className="slot slot--deck-options" data-slot="deck-options" />;
}

/** Drawn above the whole window while a deck is generated. */
export function ProcessingOverlaySlot() {
  return null;
}

/** Results view: the slide viewer, shown while a deck is set. */
export function ResultsSlot() {
  return null;
}

/** Cloud view: connections, link submission, Teams recordings and jobs. */
export function CloudPanelSlot() {
  return <div className="slot slot--cloud-panel" data-slot="cloud-panel" />;
}

/** Sidebar: the meeting library with its groups and recent meetings. */
export function LibrarySlot() {
  return <div className="sidebar-library" data-slot="library" />;
}
