import { RecordPanel } from '../../features/recording/RecordPanel';
import { MeetingContextSlot } from '../slots';

export function HomeView() {
  return (
    <div className="home-view">
      <div className="home-context">
        <h1 className="view-title">New meeting</h1>
        <MeetingContextSlot />
      </div>
      <RecordPanel />
    </div>
  );
}
