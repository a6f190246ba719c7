import { DetectedBanner } from '../features/recording/DetectedBanner';
import { navSection, showView, useNavigation } from '../features/navigation/store';
import { useSettings } from '../features/settings/store';
import { LogoTile } from '../ui/LogoTile';
import { LibrarySlot, RecordingsSlot } from './slots';
import { startOver } from './transitions';

export const APP_VERSION_TEXT = 'Desktop v0.1.0';

export function Sidebar() {
  const section = useNavigation((s) => navSection(s.view));
  const autoRecord = useSettings((s) => s.settings.auto_record);
  const item = (key: typeof section, icon: string, label: string, onClick: () => void) => (
    <button
      type="button"
      className={`nav-item${section === key ? ' nav-item--active' : ''}`}
      aria-current={section === key ? 'page' : undefined}
      onClick={onClick}
    >
      <span className="nav-icon" aria-hidden="true">
        {icon}
      </span>
      {label}
    </button>
  );
  return (
    <aside className="sidebar">
      <div className="sidebar-logo">
        <LogoTile />
        <span className="sidebar-logo-text">Vantiro</span>
      </div>
      <DetectedBanner />
      <nav className="sidebar-nav">
        {item('new', '+', ' New', startOver)}
        {item('cloud', '☁', ' Cloud Meetings', () => showView('cloud'))}
        {item('settings', '⚙', ' Settings', () => showView('settings'))}
      </nav>
      <LibrarySlot recordings={<RecordingsSlot />} />
      <footer className="sidebar-footer">
        <div className={`sidebar-auto${autoRecord ? ' sidebar-auto--on' : ''}`}>
          {autoRecord ? 'Auto-record: On' : 'Auto-record: Off'}
        </div>
        <div className="sidebar-version">{APP_VERSION_TEXT}</div>
      </footer>
    </aside>
  );
}
