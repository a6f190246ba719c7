import { RecordPanel } from '../../features/recording/RecordPanel';
import { MeetingContextSlot } from '../slots';

export function HomeView() {
  return (
    <>
      <h1 className="view-title">New meeting</h1>
      <div className="home-view">
        <div className="home-context">
          <MeetingContextSlot />
        </div>
        <RecordPanel />
      </div>
    </>
  );
}
