import { addFocusArea, removeFocusArea } from './actions';
import { FieldLabel } from './fields';
import { useGeneration } from './store';

/** The focus areas added so far, each removable, and the input that adds one (Enter or "Add"). */
export function FocusAreas() {
  const focusAreas = useGeneration((s) => s.context.focusAreas);
  const focusInput = useGeneration((s) => s.focusInput);
  return (
    <div className="field">
      <FieldLabel label="Focus areas" optional />
      {focusAreas.length > 0 && (
        <div className="tags">
          {focusAreas.map((area) => (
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
  );
}
