// The places in the layout that the generation, viewer, library, recordings and cloud
// features fill.
export { ContextForm as MeetingContextSlot } from '../features/generation/ContextForm';
export { DeckOptionsPanel as DeckOptionsSlot } from '../features/generation/DeckOptionsPanel';
export { ProcessingOverlay as ProcessingOverlaySlot } from '../features/generation/ProcessingOverlay';
export { ResultsView as ResultsSlot } from '../features/deck/ResultsView';
export { CloudPanel as CloudPanelSlot } from '../features/cloud/CloudPanel';
export { LibrarySection as LibrarySlot } from '../features/library/LibrarySection';
export { RecordingsSection as RecordingsSlot } from '../features/recordings/RecordingsSection';
