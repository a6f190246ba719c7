import { useEffect } from 'preact/hooks';
import type { Provider } from '../../platform/service';
import { mebibytes } from '../../ui/format';
import { useAccount } from '../account/store';
import {
  canSubmitLink,
  connectProvider,
  disconnectProvider,
  downloadJob,
  fetchCloudJobs,
  loadTeamsRecordings,
  submitLink,
  submitRecording,
} from './actions';
import { JOB_POLL_MS, hasWorkingJobs, jobTime, recordingTime, type CloudJob } from './logic';
import { PROVIDER_NAMES, fetchCloudConnections, useCloud } from './store';

/** While the panel is shown: the connections and jobs once, then the jobs every five seconds while some work. */
function useCloudRefresh(): void {
  const apiKey = useAccount((s) => s.apiKey);
  useEffect(() => {
    if (!apiKey) return;
    void fetchCloudConnections();
    void fetchCloudJobs();
    const timer = setInterval(() => {
      if (hasWorkingJobs(useCloud.getState().jobs)) void fetchCloudJobs();
    }, JOB_POLL_MS);
    return () => clearInterval(timer);
  }, [apiKey]);
}

export function CloudPanel() {
  useCloudRefresh();
  return (
    <div className="cloud-panel">
      <section className="cloud-section">
        <h2 className="section-title">Connections</h2>
        <div className="connection-cards">
          <ConnectionCard provider="teams" title="Microsoft Teams" connectLabel="Connect Teams" />
          <ConnectionCard provider="webex" title="Cisco Webex" connectLabel="Connect Webex" />
        </div>
      </section>
      <LinkForm />
      <TeamsRecordings />
      <Jobs />
    </div>
  );
}

function ConnectionCard({ provider, title, connectLabel }: { provider: Provider; title: string; connectLabel: string }) {
  const connection = useCloud((s) => s.connections[provider]);
  return (
    <div className={`connection-card${connection.connected ? ' connection-card--on' : ''}`}>
      <div className="connection-title">{title}</div>
      {connection.connected ? (
        <>
          <div className="connection-account">{connection.email ?? 'Connected'}</div>
          <div className="connection-foot">
            <span className="pill pill--green">Connected</span>
            <button type="button" className="link-button" onClick={() => void disconnectProvider(provider)}>
              Disconnect
            </button>
          </div>
        </>
      ) : (
        <>
          <div className="connection-account connection-account--off">Not connected</div>
          <div className="connection-foot">
            <button type="button" className="button button--primary button--small" onClick={() => void connectProvider(provider)}>
              {connectLabel}
            </button>
          </div>
        </>
      )}
    </div>
  );
}

function LinkForm() {
  const state = useCloud();
  const enabled = canSubmitLink(state);
  const connected = state.connections[state.linkProvider].connected;
  return (
    <section className="cloud-section">
      <h2 className="section-title">Generate from a recording link</h2>
      <div className="link-form">
        <select
          className="text-input link-provider"
          aria-label="Provider"
          value={state.linkProvider}
          onChange={(e) => useCloud.setState({ linkProvider: e.currentTarget.value === 'webex' ? 'webex' : 'teams' })}
        >
          <option value="teams">Teams (SharePoint URL)</option>
          <option value="webex">Webex (recording URL)</option>
        </select>
        <input
          className="text-input link-input"
          aria-label="Recording link"
          placeholder="Paste the recording link or item ID"
          value={state.linkText}
          onInput={(e) => useCloud.setState({ linkText: e.currentTarget.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void submitLink();
            }
          }}
        />
        <button type="button" className="button button--primary" disabled={!enabled} onClick={() => void submitLink()}>
          {state.linkSubmitting ? 'Submitting…' : 'Generate Slides'}
        </button>
      </div>
      {!connected && <p className="cloud-hint">{`Connect ${PROVIDER_NAMES[state.linkProvider]} first to generate slides.`}</p>}
    </section>
  );
}

function TeamsRecordings() {
  const connected = useCloud((s) => s.connections.teams.connected);
  const recordings = useCloud((s) => s.recordings);
  const loading = useCloud((s) => s.recordingsLoading);
  const error = useCloud((s) => s.recordingsError);
  const submittingId = useCloud((s) => s.submittingId);
  let body;
  if (!connected) body = <p className="cloud-empty">Connect Microsoft Teams to see your recordings.</p>;
  else if (error) body = <p className="cloud-error">{error}</p>;
  else if (recordings.length === 0)
    body = <p className="cloud-empty">{loading ? 'Loading recordings…' : 'No Teams recordings found in your OneDrive.'}</p>;
  else
    body = (
      <ul className="cloud-list">
        {recordings.map((r, i) => {
          const meta = recordingTime(r.created_at) + (r.size_bytes > 0 ? ` · ${mebibytes(r.size_bytes)} MB` : '');
          return (
            <li key={`${r.id}:${i}`} className="cloud-row">
              <div className="cloud-row-text">
                <div className="cloud-row-title">{r.name}</div>
                <div className="cloud-row-meta">{meta}</div>
              </div>
              <button
                type="button"
                className="button button--secondary button--small"
                disabled={submittingId === r.id}
                onClick={() => void submitRecording(r)}
              >
                {submittingId === r.id ? 'Submitting…' : 'Generate'}
              </button>
            </li>
          );
        })}
      </ul>
    );
  return (
    <section className="cloud-section">
      <div className="section-head">
        <h2 className="section-title">Your Teams recordings</h2>
        <button type="button" className="link-button" title="Refresh" disabled={loading || !connected} onClick={() => void loadTeamsRecordings()}>
          {loading ? 'Loading…' : '↻ Refresh'}
        </button>
      </div>
      {body}
    </section>
  );
}

function JobStatus({ job }: { job: CloudJob }) {
  if (job.status === 'ready' || job.status === 'done') {
    return job.has_pptx ? (
      <button type="button" className="button button--primary button--small" onClick={() => void downloadJob(job)}>
        Download
      </button>
    ) : (
      <span className="pill pill--green">Ready</span>
    );
  }
  if (job.status === 'failed') {
    return (
      <span className="pill pill--red" title={job.error}>
        Failed
      </span>
    );
  }
  return <span className="pill pill--blue">{job.status}</span>;
}

function Jobs() {
  const jobs = useCloud((s) => s.jobs);
  return (
    <section className="cloud-section">
      <h2 className="section-title">Recent jobs</h2>
      {jobs.length === 0 ? (
        <p className="cloud-empty">No jobs yet. Paste a recording link above to get started.</p>
      ) : (
        <ul className="cloud-list">
          {jobs.map((job, i) => (
            <li key={`${job.job_id}:${i}`} className="cloud-row">
              <div className="cloud-row-text">
                <div className="cloud-row-title">{job.topic}</div>
                <div className="cloud-row-meta">
                  <span className={`source-tag source-tag--${['teams', 'webex', 'zoom'].includes(job.source) ? job.source : 'other'}`}>
                    {job.source.toUpperCase()}
                  </span>
                  <span>{jobTime(job.created_at)}</span>
                </div>
              </div>
              <JobStatus job={job} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
