import { useEffect } from 'preact/hooks';
import { cancelScreenChoice, chooseScreen, ensureScreenStatus, skippedNotice, useScreenChoice } from './screenChoice';

/**
 * The "Choose screen" step of the record panel, for desktops where the recorder cannot
 * pick the screen itself. Nothing where it can (or while the recorder has not said).
 */
export function ScreenStep() {
  const status = useScreenChoice((s) => s.status);
  const choosing = useScreenChoice((s) => s.choosing);
  const cancelling = useScreenChoice((s) => s.cancelling);
  const error = useScreenChoice((s) => s.error);
  const skipped = useScreenChoice((s) => s.skipped);
  useEffect(() => void ensureScreenStatus(), []);

  if (status === null || status === 'not-needed') return null;
  const problems = (
    <>
      {skipped !== null && (
        <p className="screen-step-notice" role="alert">
          {skippedNotice(skipped)}
        </p>
      )}
      {error !== null && (
        <p className="screen-step-error" role="alert">
          {`Screen not chosen: ${error}`}
        </p>
      )}
    </>
  );

  if (choosing) {
    return (
      <div className="screen-step screen-step--waiting" role="status" aria-busy="true">
        <span className="screen-step-spinner" aria-hidden="true" />
        <span className="screen-step-text">Choose the screen to record in the desktop&apos;s dialog…</span>
        <button type="button" className="screen-step-link" disabled={cancelling} onClick={() => void cancelScreenChoice()}>
          Cancel
        </button>
      </div>
    );
  }
  if (status === 'chosen') {
    return (
      <div className="screen-step screen-step--chosen">
        <span className="screen-step-text">Screen: chosen — </span>
        <button type="button" className="screen-step-link" onClick={() => void chooseScreen()}>
          Change
        </button>
        {problems}
      </div>
    );
  }
  return (
    <div className="screen-step">
      <p className="screen-step-text">
        This desktop asks which screen to record. Choose it once; recordings then start without asking.
      </p>
      <button type="button" className="screen-step-button" onClick={() => void chooseScreen()}>
        Choose screen
      </button>
      {problems}
    </div>
  );
}
