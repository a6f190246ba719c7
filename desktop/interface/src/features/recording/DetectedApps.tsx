import { useRecording } from './store';

/** The meeting apps the last detection tick found, as the settings screen lists them. */
export function DetectedApps() {
  const detected = useRecording((s) => s.detectedApps);
  if (detected.length === 0) return <p className="settings-hint">No meeting apps detected</p>;
  return (
    <div className="chips">
      {detected.map((label, index) => (
        <span key={`${index}:${label}`} className="chip chip--detected">
          {label}
        </span>
      ))}
    </div>
  );
}
