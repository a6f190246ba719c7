import { SILENCE_FLOOR_DBFS, SILENCE_WARNINGS, TRACKS, TRACK_LABELS, meterFraction, meterValue, silentTracks, type Track } from './levels';
import { useRecording } from './store';

/**
 * The running recording's sound: a meter per track and, under them, a warning for each
 * track that has been silent for a while. Nothing here can stop the recording.
 */
export function LevelMeters() {
  const levels = useRecording((s) => s.levels);
  const silent = silentTracks(levels);
  return (
    <div className="level-meters">
      {TRACKS.map((track) => (
        <Meter key={track} track={track} level={levels?.[track] ?? null} />
      ))}
      {silent.map((track) => (
        <p key={track} className="level-warning" role="alert">
          {SILENCE_WARNINGS[track]}
        </p>
      ))}
    </div>
  );
}

function Meter({ track, level }: { track: Track; level: number | null }) {
  const value = meterValue(level);
  const id = `level-meter-${track}`;
  return (
    <div className="level-meter">
      <span id={id} className="level-meter-label">
        {TRACK_LABELS[track]}
      </span>
      <div
        className="level-meter-track"
        role="meter"
        aria-labelledby={id}
        aria-valuemin={SILENCE_FLOOR_DBFS}
        aria-valuemax={0}
        aria-valuenow={value ?? SILENCE_FLOOR_DBFS}
        aria-valuetext={value === null ? 'no sound data' : `${value.toFixed(1)} dBFS`}
      >
        <div className="level-meter-bar" style={{ width: `${Math.round(meterFraction(level) * 100)}%` }} />
      </div>
    </div>
  );
}
