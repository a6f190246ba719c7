import { CheckRow, Field, FieldLabel, TextField } from './fields';
import { FocusAreas } from './FocusAreas';
import { ROLES } from './logic';
import { PreviousMeeting } from './PreviousMeeting';
import { updateContext, useGeneration } from './store';

/** The left half of the home view: what the meeting is about. */
export function ContextForm() {
  const context = useGeneration((s) => s.context);
  return (
    <div className="context-form">
      <p className="view-subtitle">Add context for better slides</p>
      <TextField
        label="Meeting title"
        value={context.title}
        placeholder="e.g. Q2 Revenue Review"
        onInput={(title) => updateContext({ title })}
      />
      <Field label="Agenda / context" optional>
        <textarea
          className="text-input"
          rows={3}
          value={context.agenda}
          placeholder="What will be discussed? Helps AI focus on key topics."
          onInput={(e) => updateContext({ agenda: e.currentTarget.value })}
        />
      </Field>
      <div className="field" role="group" aria-label="Your role">
        <FieldLabel label="Your role" />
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
      <FocusAreas />
      <TextField
        label="Participants"
        optional
        value={context.participants}
        placeholder="Sarah (Sales), Mike (Engineering), Lisa (Marketing)"
        onInput={(participants) => updateContext({ participants })}
      />
      <Field label="Email for delivery" optional>
        <input
          className="text-input"
          type="email"
          value={context.email}
          placeholder="you@example.com"
          onInput={(e) => updateContext({ email: e.currentTarget.value })}
        />
      </Field>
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
