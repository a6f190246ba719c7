import { invoke } from '../platform/commands';
import { service, textField, type Provider } from '../platform/service';
import { dialogs } from '../platform/shell';
import { setApiKey, useAccount } from '../features/account/store';
import { PROVIDER_NAMES, fetchCloudConnections, setCloudMessage } from '../features/cloud/store';
import { showView } from '../features/navigation/store';
import { inTurn } from '../util/inTurn';

export type DeepLink =
  | { kind: 'verify'; token: string }
  | { kind: 'connected'; provider: Provider }
  | { kind: 'ignored' };

/** What a link of the "vantiro:" scheme asks for. Throws when the text is not a URL. */
export function parseDeepLink(text: string): DeepLink {
  const url = new URL(text);
  if (url.protocol !== 'vantiro:') return { kind: 'ignored' };
  switch (url.hostname) {
    case 'verify': {
      const token = url.searchParams.get('token');
      return token ? { kind: 'verify', token } : { kind: 'ignored' };
    }
    case 'teams-connected':
      return { kind: 'connected', provider: 'teams' };
    case 'webex-connected':
      return { kind: 'connected', provider: 'webex' };
    default:
      return { kind: 'ignored' };
  }
}

/** Delay before the connection status is asked again after a connected-account link. */
export const RECHECK_DELAY_MS = 500;

async function redeemVerification(token: string): Promise<void> {
  useAccount.setState({ verifying: true });
  const { ok, body } = await service.verify(token);
  const key = textField(body, 'api_key');
  if (ok && key) {
    await invoke('save_api_key', { apiKey: key });
    setApiKey(key);
  } else {
    dialogs.alert(textField(body, 'error') ?? 'Verification failed');
  }
}

async function handleOne(text: string): Promise<void> {
  try {
    const link = parseDeepLink(text);
    if (link.kind === 'verify') {
      await redeemVerification(link.token);
    } else if (link.kind === 'connected') {
      showView('cloud');
      setCloudMessage({ kind: 'success', text: `${PROVIDER_NAMES[link.provider]} connected.` });
      setTimeout(() => void fetchCloudConnections(), RECHECK_DELAY_MS);
    }
  } catch (error) {
    console.error('Deep-link handler error:', error);
  } finally {
    useAccount.setState({ verifying: false });
  }
}

/** Handles the links of one event in order; later events wait for earlier ones. */
export const handleDeepLinks = inTurn(async (urls: string[]): Promise<void> => {
  for (const url of urls) await handleOne(url);
});
