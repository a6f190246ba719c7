import { useNavigation, type View } from '../features/navigation/store';
import { DetectedApps } from '../features/recording/DetectedApps';
import { SettingsView } from '../features/settings/SettingsView';
import { Sidebar } from './Sidebar';
import { ProcessingOverlaySlot, ResultsSlot } from './slots';
import { startOver } from './transitions';
import { CloudView } from './views/CloudView';
import { ConfigureView } from './views/ConfigureView';
import { HomeView } from './views/HomeView';

function CurrentView({ view }: { view: View }) {
  switch (view) {
    case 'home':
      return <HomeView />;
    case 'configure':
      return <ConfigureView />;
    case 'processing':
      return null;
    case 'results':
      return <ResultsSlot onNewDeck={startOver} />;
    case 'cloud':
      return <CloudView />;
    case 'settings':
      return <SettingsView currentlyDetected={<DetectedApps />} />;
  }
}

export function MainScreen() {
  const view = useNavigation((s) => s.view);
  return (
    <div className="main-screen">
      <Sidebar />
      <main className="main-area">
        <CurrentView view={view} />
      </main>
      {view === 'processing' && <ProcessingOverlaySlot />}
    </div>
  );
}
