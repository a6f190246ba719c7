import { generate } from '../../features/generation/actions';
import { useGeneration } from '../../features/generation/store';
import { useNavigation } from '../../features/navigation/store';
import { mebibytes } from '../../ui/format';
import { DeckOptionsSlot } from '../slots';
import { startOver } from '../transitions';

/** Shown only while an upload file is set; the only view that shows the error slot. */
export function ConfigureView() {
  const file = useGeneration((s) => s.uploadFile);
  const error = useNavigation((s) => s.errorMessage);
  if (!file) return null;
  return (
    <div className="configure-view">
      <header className="view-header">
        <h1 className="view-title">Configure your deck</h1>
        <span className="file-badge">{`${file.name} (${mebibytes(file.size)}MB)`}</span>
      </header>
      {error !== '' && (
        <div className="error-banner" role="alert">
          {error}
        </div>
      )}
      <DeckOptionsSlot />
      <div className="view-actions">
        <button type="button" className="button button--secondary" onClick={startOver}>
          Back
        </button>
        <button type="button" className="button button--primary" onClick={() => void generate()}>
          Generate slides
        </button>
      </div>
    </div>
  );
}
