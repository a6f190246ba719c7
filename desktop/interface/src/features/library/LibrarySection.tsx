import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { openMeeting } from '../deck/actions';
import { createGroup, deleteGroup, deleteMeeting, moveToGroup, removeFromGroup } from './actions';
import { entryDateTime, entryDay, groupEntries, recentEntries, type HistoryEntry, type MeetingGroup } from './logic';
import { useLibrary } from './store';

/**
 * The sidebar's library: `recordings` (the recordings not yet made into slides, which the
 * layout hands in), groups, then the latest ungrouped meetings.
 */
export function LibrarySection({ recordings }: { recordings: ComponentChildren }) {
  const history = useLibrary((s) => s.history);
  const groups = useLibrary((s) => s.groups);
  const open = useLibrary((s) => s.newGroupOpen);
  return (
    <section className="sidebar-library" aria-label="Library">
      <div className="library-header">
        <span className="library-label">Library</span>
        <button
          type="button"
          className="library-add"
          title="New group"
          aria-label="New group"
          aria-expanded={open}
          onClick={() => useLibrary.setState((s) => ({ newGroupOpen: !s.newGroupOpen }))}
        >
          +
        </button>
      </div>
      {open && <NewGroupInput />}
      {recordings}
      {groups.map((group, i) => (
        <GroupBlock key={`${group.folder}:${i}`} group={group} history={history} />
      ))}
      <div className="library-label library-label--recent">Recent</div>
      {recentEntries(history, groups).map((entry) => (
        <RecentRow key={entry.folder} entry={entry} groups={groups} />
      ))}
    </section>
  );
}

function NewGroupInput() {
  const text = useLibrary((s) => s.newGroupText);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <div className="library-new-group">
      <input
        ref={input}
        className="library-input"
        aria-label="Group name"
        placeholder="Group name..."
        value={text}
        onInput={(e) => useLibrary.setState({ newGroupText: e.currentTarget.value })}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            void createGroup();
          } else if (e.key === 'Escape') {
            useLibrary.setState({ newGroupOpen: false, newGroupText: '' });
          }
        }}
      />
      <button type="button" className="library-ok" onClick={() => void createGroup()}>
        OK
      </button>
    </div>
  );
}

function GroupBlock({ group, history }: { group: MeetingGroup; history: HistoryEntry[] }) {
  const expanded = useLibrary((s) => s.expanded.includes(group.folder));
  const members = groupEntries(history, group);
  const toggle = () =>
    useLibrary.setState((s) => ({
      expanded: s.expanded.includes(group.folder) ? s.expanded.filter((g) => g !== group.folder) : [...s.expanded, group.folder],
    }));
  return (
    <div className="library-group">
      <div className="library-group-row">
        <button type="button" className="library-group-toggle" aria-expanded={expanded} onClick={toggle}>
          <span className="library-arrow" aria-hidden="true">
            {expanded ? '▼' : '▶'}
          </span>
          <span className="library-name">{group.name}</span>
          <span className="library-count">{members.length}</span>
        </button>
        <button type="button" className="library-hover-action" title="Delete group" aria-label={`Delete group ${group.name}`} onClick={() => void deleteGroup(group.folder)}>
          ✕
        </button>
      </div>
      {expanded &&
        (members.length === 0 ? (
          <div className="library-empty">No meetings yet</div>
        ) : (
          members.map((entry) => (
            <div key={entry.folder} className="library-meeting library-meeting--grouped">
              <button type="button" className="library-open" onClick={() => void openMeeting(entry.folder)}>
                <span className="library-title">{entry.title}</span>
                <span className="library-date">{entryDay(entry)}</span>
              </button>
              <button
                type="button"
                className="library-hover-action"
                title="Remove from group"
                aria-label={`Remove ${entry.title} from group`}
                onClick={() => void removeFromGroup(entry.folder)}
              >
                ↩
              </button>
            </div>
          ))
        ))}
    </div>
  );
}

function RecentRow({ entry, groups }: { entry: HistoryEntry; groups: MeetingGroup[] }) {
  const moveOpen = useLibrary((s) => s.moveOpen === entry.folder);
  return (
    <div className={`library-meeting${moveOpen ? ' library-meeting--open' : ''}`}>
      <button type="button" className="library-open" onClick={() => void openMeeting(entry.folder)}>
        <span className="library-icon" aria-hidden="true">
          ▣
        </span>
        <span className="library-text">
          <span className="library-title">{entry.title}</span>
          <span className="library-date">{entryDateTime(entry)}</span>
        </span>
      </button>
      <div className="library-actions">
        {groups.length > 0 && (
          <button
            type="button"
            className="library-hover-action"
            title="Move to group"
            aria-label={`Move ${entry.title} to group`}
            aria-expanded={moveOpen}
            onClick={() => useLibrary.setState((s) => ({ moveOpen: s.moveOpen === entry.folder ? null : entry.folder }))}
          >
            →
          </button>
        )}
        <button type="button" className="library-hover-action" title="Delete" aria-label={`Delete ${entry.title}`} onClick={() => void deleteMeeting(entry)}>
          ✕
        </button>
      </div>
      {moveOpen && (
        <div className="library-move-list" role="menu">
          {groups.map((group, i) => (
            <button key={`${group.folder}:${i}`} type="button" role="menuitem" onClick={() => void moveToGroup(entry.folder, group.folder)}>
              {group.name}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
