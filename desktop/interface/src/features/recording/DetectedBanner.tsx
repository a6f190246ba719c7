import { startRecording } from './actions';
import { useScreenChoice } from './screenChoice';
import { useRecording } from './store';

/** The sidebar's offer to record a meeting that is under way. */
export function DetectedBanner() {
  const recording = useRecording((s) => s.recording);
  const starting = useRecording((s) => s.starting);
  const detected = useRecording((s) => s.detectedApps);
  const screenMissing = useScreenChoice((s) => s.status === 'not-chosen');
  if (recording || detected.length === 0) return null;
  return (
    <div className="detected-banner">
      <div className="detected-banner-label">
        <span className="pulse-dot" aria-hidden="true" />
        Meeting detected
      </div>
      {detected.map((label, index) => (
        <button
          key={`${index}:${label}`}
          type="button"
          className="detected-banner-button"
          disabled={starting || screenMissing}
          title={screenMissing ? 'Choose the screen to record first' : undefined}
          onClick={() => void startRecording(label)}
        >
          {`Record ${label}`}
        </button>
      ))}
    </div>
  );
}
