import { entryDateTime } from '../library/logic';
import { useLibrary } from '../library/store';
import { addFocusArea, removeFocusArea } from './actions';
import { ROLES } from './logic';
import { actionsPreview } from './previousActions';
import { readPreviousActions } from './previousMeeting';
import { updateContext, useGeneration } from './store';

const Optional = () => <span className="optional">optional</span>;

/** The left half of the home view: what the meeting is about. */
export function ContextForm() {
  const context = useGeneration((s) => s.context);
  const focusInput = useGeneration((s) => s.focusInput);
  return (
    <div className="context-form">
      <p className="view-subtitle">Add context for better slides</p>
      <label className="field">
        <span className="field-label">Meeting title</span>
        <input
          className="text-input"
          value={context.title}
          placeholder="e.g. Q2 Revenue Review"
          onInput={(e) => updateContext({ title: e.currentTarget.value })}
        />
      </label>
      <label className="field">
        <span className="field-label">
          Agenda / context <Optional />
        </span>
        <textarea
          className="text-input"
          rows={3}
          value={context.agenda}
          placeholder="What will be discussed? Helps AI focus on key topics."
          onInput={(e) => updateContext({ agenda: e.currentTarget.value })}
        />
      </label>
      <div className="field" role="group" aria-label="Your role">
        <span className="field-label">Your role</span>
        <div className="chips">
          {ROLES.map(([value, label]) => (
            <button
              key={value}
              type="button"
              className={`chip${context.role === value ? ' chip--active' : ''}`}
              aria-pressed={context.role === value}
              onClick={() => updateContext({ role: value })}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <div className="field">
        <span className="field-label">
          Focus areas <Optional />
        </span>
        {context.focusAreas.length > 0 && (
          <div className="tags">
            {context.focusAreas.map((area) => (
              <span key={area} className="tag">
                {area}
                <button type="button" className="tag-remove" aria-label={`Remove ${area}`} onClick={() => removeFocusArea(area)}>
                  ×
                </button>
              </span>
            ))}
          </div>
        )}
        <div className="input-row">
          <input
            className="text-input"
            aria-label="Focus areas"
            value={focusInput}
            placeholder="e.g. Revenue, Pipeline, Hiring"
            onInput={(e) => useGeneration.setState({ focusInput: e.currentTarget.value })}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                addFocusArea();
              }
            }}
          />
          <button type="button" className="button button--secondary" onClick={addFocusArea}>
            Add
          </button>
        </div>
      </div>
      <label className="field">
        <span className="field-label">
          Participants <Optional />
        </span>
        <input
          className="text-input"
          value={context.participants}
          placeholder="Sarah (Sales), Mike (Engineering), Lisa (Marketing)"
          onInput={(e) => updateContext({ participants: e.currentTarget.value })}
        />
      </label>
      <label className="field">
        <span className="field-label">
          Email for delivery <Optional />
        </span>
        <input
          className="text-input"
          type="email"
          value={context.email}
          placeholder="you@example.com"
          onInput={(e) => updateContext({ email: e.currentTarget.value })}
        />
      </label>
      <div className="form-separator" />
      <CheckRow
        text="Personalize slides for my role"
        checked={context.personalSlides}
        onChange={(personalSlides) => updateContext({ personalSlides })}
      />
      <CheckRow
        text="Include progress on previous action items"
        checked={context.includeProgress}
        onChange={(includeProgress) => updateContext({ includeProgress })}
      />
      {context.includeProgress && <PreviousMeeting />}
      <CheckRow
        text="Auto-email slides after meeting"
        checked={context.autoEmail}
        onChange={(autoEmail) => updateContext({ autoEmail })}
      />
    </div>
  );
}

function CheckRow({ text, checked, onChange }: { text: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="check-row">
      <span>{text}</span>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </label>
  );
}

function PreviousMeeting() {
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
