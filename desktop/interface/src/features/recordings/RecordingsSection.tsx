import { deleteRecording, makeSlidesFrom } from './actions';
import { recordingDate, recordingLength, recordingSize } from './logic';
import { useRecordings } from './store';

/**
 * Recordings that no deck was made from yet (a failed generation, a quit during the
 * upload, a crash): each can still be made into slides, or deleted.
 */
export function RecordingsSection() {
  const recordings = useRecordings((s) => s.recordings);
  if (recordings.length === 0) return null;
  return (
    <div className="library-recordings">
      <div className="library-label library-label--recordings" id="library-recordings-label">
        Recordings
      </div>
      <ul className="library-recording-list" aria-labelledby="library-recordings-label">
        {recordings.map((entry) => {
          const date = recordingDate(entry);
          return (
            <li key={entry.file} className="library-recording" aria-label={date}>
              <div className="library-recording-text">
                <span className="library-title">{date}</span>
                <span className="library-date">
                  <span className="library-recording-length" title="Length">
                    {recordingLength(entry)}
                  </span>
                  {' · '}
                  <span className="library-recording-size" title="Size">
                    {recordingSize(entry)}
                  </span>
                </span>
              </div>
              <div className="library-recording-actions">
                <button type="button" className="library-recording-make" onClick={() => void makeSlidesFrom(entry)}>
                  Make slides
                </button>
                <button type="button" className="library-recording-delete" onClick={() => void deleteRecording(entry)}>
                  Delete
                </button>
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
