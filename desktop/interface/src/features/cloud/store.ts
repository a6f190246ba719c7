import type { Provider } from '../../platform/service';
import { service } from '../../platform/service';
import { defineStore } from '../../state/defineStore';
import { currentKey } from '../account/store';
import type { CloudJob, TeamsRecording } from './logic';

export interface Connection {
  connected: boolean;
  email: string | null;
}

export type CloudConnections = Record<Provider, Connection>;

export interface CloudMessage {
  kind: 'success' | 'error' | 'info';
  text: string;
}

export interface CloudState {
  connections: CloudConnections;
  message: CloudMessage | null;
  jobs: CloudJob[];
  recordings: TeamsRecording[];
  recordingsLoading: boolean;
  recordingsError: string | null;
  /** The Teams recording being submitted. */
  submittingId: string | null;
  linkText: string;
  linkProvider: Provider;
  linkSubmitting: boolean;
}

export const useCloud = defineStore<CloudState>(() => ({
  connections: {
    teams: { connected: false, email: null },
    webex: { connected: false, email: null },
  },
  message: null,
  jobs: [],
  recordings: [],
  recordingsLoading: false,
  recordingsError: null,
  submittingId: null,
  linkText: '',
  linkProvider: 'teams',
  linkSubmitting: false,
}));

export const PROVIDER_NAMES: Record<Provider, string> = { teams: 'Microsoft Teams', webex: 'Webex' };

export function setCloudMessage(message: CloudMessage | null): void {
  useCloud.setState({ message });
}

async function connectionOf(apiKey: string, provider: Provider): Promise<Connection> {
  const reply = await service.integrationStatus(apiKey, provider);
  if (!reply.ok) return { connected: false, email: null };
  const body = await reply.json();
  return {
    connected: Boolean(body.connected),
    email: typeof body.email === 'string' && body.email !== '' ? body.email : null,
  };
}

/** Both providers' status, asked at the same time and replaced together. */
export async function fetchCloudConnections(): Promise<void> {
  const apiKey = currentKey();
  if (!apiKey) return;
  try {
    const [teams, webex] = await Promise.all([connectionOf(apiKey, 'teams'), connectionOf(apiKey, 'webex')]);
    useCloud.setState({ connections: { teams, webex } });
  } catch (error) {
    console.error('fetchCloudConnections failed:', error);
  }
}
