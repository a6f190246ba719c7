import { entryDateTime } from '../library/logic';
import { useLibrary } from '../library/store';
import { actionsPreview } from './previousActions';
import { readPreviousActions } from './previousMeeting';
import { useGeneration } from './store';

/**
 * The meetings of the library to pick the previous one from, and the start of the action
 * items found in the one picked.
 */
export function PreviousMeeting() {
  const history = useLibrary((s) => s.history);
  const previousMeeting = useGeneration((s) => s.context.previousMeeting);
  const previousActions = useGeneration((s) => s.context.previousActions);
  return (
    <div className="previous-meeting" role="group" aria-label="Previous meeting">
      <div className="field-label">Select previous meeting</div>
      {history.length === 0 ? (
        <p className="muted-text">No previous meetings found. Generate your first deck to build history.</p>
      ) : (
        <div className="previous-list">
          {history.map((entry) => (
            <button
              key={entry.folder}
              type="button"
              className={`previous-item${entry.folder === previousMeeting ? ' previous-item--active' : ''}`}
              aria-pressed={entry.folder === previousMeeting}
              onClick={() => void readPreviousActions(entry.folder)}
            >
              <span className="previous-title">{entry.title}</span>
              <span className="previous-date">{entryDateTime(entry)}</span>
            </button>
          ))}
        </div>
      )}
      {previousMeeting !== '' && previousActions !== '' && (
        <div className="previous-found">
          <div className="previous-found-title">Previous action items found:</div>
          <div className="previous-found-text">{actionsPreview(previousActions)}</div>
        </div>
      )}
    </div>
  );
}
