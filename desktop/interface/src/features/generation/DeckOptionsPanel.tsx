import { CHOICES, MAX_SLIDES, MIN_SLIDES, chipLabel, type DeckOptions } from './logic';
import { updateOptions, useGeneration } from './store';

/** The configure view's options. */
export function DeckOptionsPanel() {
  const options = useGeneration((s) => s.options);
  const toggle = (key: 'speakerNotes' | 'montage' | 'dataVisual', text: string) => (
    <label className="check-row check-row--inline">
      <input type="checkbox" checked={options[key]} onChange={(e) => updateOptions({ [key]: e.currentTarget.checked } as Partial<DeckOptions>)} />
      <span>{text}</span>
    </label>
  );
  return (
    <div className="deck-options">
      {CHOICES.map(({ key, label, values }) => (
        <div key={key} className="option-group" role="group" aria-label={label}>
          <div className="option-label">{label}</div>
          <div className="chips">
            {values.map((value) => (
              <button
                key={value}
                type="button"
                className={`chip${options[key] === value ? ' chip--active' : ''}`}
                aria-pressed={options[key] === value}
                onClick={() => updateOptions({ [key]: value } as Partial<DeckOptions>)}
              >
                {chipLabel(value)}
              </button>
            ))}
          </div>
        </div>
      ))}
      <label className="option-group">
        <div className="option-label">{`Max slides: ${options.maxSlides}`}</div>
        <input
          className="slider"
          type="range"
          min={MIN_SLIDES}
          max={MAX_SLIDES}
          step={1}
          value={options.maxSlides}
          onInput={(e) => updateOptions({ maxSlides: Number(e.currentTarget.value) })}
        />
      </label>
      <div className="option-checks">
        {toggle('speakerNotes', 'Speaker notes')}
        {toggle('montage', 'Video montage')}
        {toggle('dataVisual', 'Data visualization')}
      </div>
    </div>
  );
}
