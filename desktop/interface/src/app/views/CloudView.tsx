import { setCloudMessage, useCloud } from '../../features/cloud/store';
import { CloudPanelSlot } from '../slots';

export function CloudView() {
  const message = useCloud((s) => s.message);
  return (
    <div className="cloud-view">
      <h1 className="view-title">Cloud Meetings</h1>
      <p className="view-subtitle">
        Generate slides from a Teams, Webex, or Zoom recording link. We email you when the deck is ready.
      </p>
      {message && (
        <div className={`message-banner message-banner--${message.kind}`} role="status">
          <span>{message.text}</span>
          <button type="button" className="message-close" aria-label="Close" onClick={() => setCloudMessage(null)}>
            ×
          </button>
        </div>
      )}
      <CloudPanelSlot />
    </div>
  );
}
