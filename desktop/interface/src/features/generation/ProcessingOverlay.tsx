import { useDeck } from '../deck/store';
import { ringDash } from './logic';

/** Drawn above the whole window while a deck is made. */
export function ProcessingOverlay() {
  const progress = useDeck((s) => s.progress);
  const message = useDeck((s) => s.progressMessage);
  return (
    <div className="processing-overlay" role="dialog" aria-modal="true" aria-label="Generating slides">
      <div className="processing-column">
        <div className="progress-ring">
          <svg width="130" height="130" viewBox="0 0 120 120" aria-hidden="true">
            <circle cx="60" cy="60" r="54" fill="none" stroke="#e2e8f0" stroke-width="6" />
            <circle
              className="progress-ring-bar"
              cx="60"
              cy="60"
              r="54"
              fill="none"
              stroke="#3b82f6"
              stroke-width="6"
              stroke-linecap="round"
              stroke-dasharray={ringDash(progress)}
              transform="rotate(-90 60 60)"
            />
          </svg>
          <div className="progress-percent">{`${progress}%`}</div>
        </div>
        <div className="progress-message" role="status">
          {message}
        </div>
        <div className="progress-hint">This usually takes 2-5 minutes</div>
      </div>
    </div>
  );
}
