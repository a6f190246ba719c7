import type { TargetedDragEvent } from 'preact';
import { useState } from 'preact/hooks';
import { LevelMeters } from './LevelMeters';
import { chooseRecordingFile, startRecording, stopRecording, takeDroppedFile } from './actions';
import { MANUAL_RECORDING, formatElapsed } from './logic';
import { ScreenStep } from './ScreenStep';
import { useScreenChoice } from './screenChoice';
import { useRecording } from './store';

/** The right half of the home view: the record / stop button and the drop zone. */
export function RecordPanel() {
  const recording = useRecording((s) => s.recording);
  const starting = useRecording((s) => s.starting);
  const elapsed = useRecording((s) => s.elapsedSeconds);
  // Without a chosen screen the recorder refuses every start: the step above says why.
  const screenMissing = useScreenChoice((s) => s.status === 'not-chosen');

  if (recording) {
    return (
      <section className="record-panel">
        <button
          key="stop"
          type="button"
          className="record-button record-button--stop" onClick={() => void stopRecording()}>
          <span className="record-square" aria-hidden="true" />
          {`Stop (${formatElapsed(elapsed)})`}
        </button>
        <LevelMeters />
      </section>
    );
  }
  return (
    <section className="record-panel">
      <ScreenStep />
      <button
        key="record"
        type="button"
        className="record-button"
        disabled={starting || screenMissing}
        aria-busy={starting}
        onClick={() => void startRecording(MANUAL_RECORDING)}
      >
        <span className="record-dot" aria-hidden="true" />
        Record meeting
      </button>
      <div className="divider-text">or upload a recording</div>
      <DropZone />
    </section>
  );
}

function DropZone() {
  const [over, setOver] = useState(false);
  const accept = (event: TargetedDragEvent<HTMLButtonElement>) => {
    const transfer = event.dataTransfer;
    if (!transfer?.types.includes('Files')) return;
    event.preventDefault();
    transfer.dropEffect = 'copy';
    setOver(true);
  };
  return (
    <button
      type="button"
      className={`drop-zone${over ? ' drop-zone--over' : ''}`}
      onClick={() => void chooseRecordingFile()}
      onDragEnter={accept}
      onDragOver={accept}
      onDragLeave={() => setOver(false)}
      onDrop={(event) => {
        event.preventDefault();
        setOver(false);
        const file = event.dataTransfer?.files[0];
        if (file) takeDroppedFile(file);
      }}
    >
      <svg className="drop-zone-icon" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
        <path
          d="M12 16V4m0 0-4.5 4.5M12 4l4.5 4.5M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3"
          fill="none"
          stroke="currentColor"
          stroke-width="1.8"
          stroke-linecap="round"
          stroke-linejoin="round"
        />
      </svg>
      <span className="drop-zone-text">Drop file or browse</span>
      <span className="drop-zone-hint">MP4, MOV, MP3, M4A, WAV — up to 500MB</span>
    </button>
  );
}
