import { errorText } from '../../ui/errors';
import { service, textField, type Provider } from '../../platform/service';
import { dialogs, fs, opener } from '../../platform/shell';
import { currentKey } from '../account/store';
import { isUsableJobId, jobFileName, parseJobs, parseRecordings, queuedMessage, type CloudJob, type TeamsRecording } from './logic';
import { PROVIDER_NAMES, fetchCloudConnections, setCloudMessage, useCloud } from './store';

const error = (text: string) => setCloudMessage({ kind: 'error', text });
const success = (text: string) => setCloudMessage({ kind: 'success', text });

export async function fetchCloudJobs(): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  try {
    const answer = await service.jobs(apiKey);
    if (!answer.ok) return;
    useCloud.setState({ jobs: parseJobs(await answer.json()) });
  } catch (e) {
    console.error('fetchCloudJobs failed:', e);
  }
}

/** "Connect Teams" / "Connect Webex": the service's sign-in page in the browser. */
export async function connectProvider(provider: Provider): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  try {
    const { ok, body } = await service.authorizeInit(apiKey, provider);
    const url = textField(body, 'authorize_url');
    if (!ok || !url) {
      error(textField(body, 'error') ?? 'Could not start connection');
      return;
    }
    // Only a web page may be opened from the service's answer.
    const protocol = new URL(url).protocol;
    if (protocol !== 'https:' && protocol !== 'http:') throw new Error('not a web address');
    await opener.openUrl(url);
    setCloudMessage({
      kind: 'info',
      text: `Opened ${provider === 'teams' ? 'Microsoft' : 'Webex'} login in your browser. Complete sign-in there.`,
    });
  } catch (e) {
    error(`Failed to open browser: ${errorText(e)}`);
  }
}

export async function disconnectProvider(provider: Provider): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  if (!dialogs.confirm(`Disconnect ${PROVIDER_NAMES[provider]}?`)) return;
  try {
    const answer = await service.disconnect(apiKey, provider);
    if (!answer.ok) return;
    success(`${provider === 'teams' ? 'Teams' : 'Webex'} disconnected.`);
    await fetchCloudConnections();
  } catch (e) {
    error(`Disconnect failed: ${errorText(e)}`);
  }
}

/** Whether "Generate Slides" may be pressed for the link field as it is. */
export function canSubmitLink(state = useCloud.getState()): boolean {
  return state.linkText.trim() !== '' && !state.linkSubmitting && state.connections[state.linkProvider].connected;
}

export async function submitLink(): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey || !canSubmitLink()) return;
  const { linkProvider, linkText } = useCloud.getState();
  useCloud.setState({ linkSubmitting: true, message: null });
  try {
    const { ok, body } = await service.processLink(apiKey, linkProvider, linkText.trim());
    const jobId = textField(body, 'job_id');
    if (ok && jobId) {
      success(queuedMessage(jobId));
      useCloud.setState({ linkText: '' });
      await fetchCloudJobs();
    } else {
      error(textField(body, 'error') ?? 'Could not start job');
    }
  } catch (e) {
    error(`Request failed: ${errorText(e)}`);
  } finally {
    useCloud.setState({ linkSubmitting: false });
  }
}

/** "↻ Refresh": the Teams recordings, only while Teams is connected. */
export async function loadTeamsRecordings(): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey || !useCloud.getState().connections.teams.connected) return;
  useCloud.setState({ recordingsLoading: true, recordingsError: null });
  try {
    const answer = await service.teamsRecordings(apiKey);
    if (answer.status === 401) {
      useCloud.setState({ recordingsError: 'Teams session expired. Please reconnect.', recordings: [] });
    } else if (!answer.ok) {
      useCloud.setState({ recordingsError: `Failed to load recordings (${answer.status})`, recordings: [] });
    } else {
      useCloud.setState({ recordings: parseRecordings(await answer.json()) });
    }
  } catch {
    useCloud.setState({ recordingsError: 'Network error loading recordings', recordings: [] });
  } finally {
    useCloud.setState({ recordingsLoading: false });
  }
}

export async function submitRecording(recording: TeamsRecording): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  useCloud.setState({ submittingId: recording.id, message: null });
  try {
    const answer = await service.processTeamsItem(apiKey, recording.web_url, recording.id);
    if (!answer.ok) {
      error(`Submit failed: ${(await answer.text()).slice(0, 200)}`);
    } else {
      success(`Queued: ${recording.name.slice(0, 60)}`);
      await fetchCloudJobs();
    }
  } catch {
    error('Network error submitting recording');
  } finally {
    useCloud.setState({ submittingId: null });
  }
}

export async function downloadJob(job: CloudJob): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  try {
    if (!isUsableJobId(job.job_id)) throw new Error('unusable job id');
    const answer = await service.downloadJob(apiKey, job.job_id);
    if (!answer.ok) {
      error(`Download failed (${answer.status})`);
      return;
    }
    const bytes = await answer.bytes();
    const name = jobFileName(job.topic);
    const path = await dialogs.save({ defaultName: name, filters: [{ name: 'PowerPoint', extensions: ['pptx'] }] });
    if (path === null) return;
    await fs.writeBytes(path, bytes);
    success(`Saved ${name}`);
  } catch (e) {
    error(`Save failed: ${errorText(e)}`);
  }
}
