import { invoke, invokeNow } from '../../platform/commands';
import { service } from '../../platform/service';
import { dialogs } from '../../platform/shell';
import { safeUserId } from './logic';
import { useAccount, setApiKey } from './store';

/** At start: the stored key, if any; the ready flag is set whatever happens. */
export async function lookUpStoredKey(): Promise<void> {
  try {
    takeStoredKey(await invoke('get_api_key'));
  } catch (error) {
    console.error('get_api_key failed:', error);
  } finally {
    useAccount.setState({ ready: true });
  }
}

/**
 * The same lookup, answered before it returns, so that the first render already shows
 * the screen the key decides (the desktop looks the key up while the page loads).
 */
export function lookUpStoredKeyNow(): void {
  try {
    takeStoredKey(invokeNow('get_api_key'));
  } catch (error) {
    console.error('get_api_key failed:', error);
  } finally {
    useAccount.setState({ ready: true });
  }
}

function takeStoredKey(key: unknown): void {
  if (typeof key === 'string' && key !== '') setApiKey(key);
}

/**
 * Follows a change of key: the user id and e-mail of the previous key are dropped at
 * once; with a key, the service tells the account's id and e-mail. An answer that
 * arrives after the key has changed again is dropped.
 */
export async function lookUpAccount(apiKey: string | null): Promise<void> {
  // A new key may belong to another account: until the service says whose it is, the
  // library stays on the shared root rather than in the previous account's folder, and
  // the settings screen names no account rather than the previous one.
  useAccount.setState({ userId: null, email: null });
  if (!apiKey) return;
  try {
    const reply = await service.credits(apiKey);
    if (!reply.ok) return;
    const body = await reply.json();
    if (useAccount.getState().apiKey !== apiKey) return;
    const update: { userId?: string; email?: string } = {};
    if (typeof body.email === 'string' && body.email !== '') update.email = body.email;
    let refused = false;
    if (body.user_id !== undefined && body.user_id !== null && body.user_id !== '') {
      const userId = safeUserId(body.user_id);
      if (userId === null) refused = true;
      else update.userId = userId;
    }
    useAccount.setState(update);
    if (refused) throw new Error('unusable user id in the account answer');
  } catch (error) {
    console.error('user_id fetch failed:', error);
  }
}

export const SIGN_OUT_QUESTION = 'Sign out of Vantiro? Your recordings stay on disk.';

/** Drops the key after confirmation; nothing on disk is touched. */
export async function signOut(): Promise<void> {
  if (!dialogs.confirm(SIGN_OUT_QUESTION)) return;
  try {
    await invoke('clear_api_key');
  } catch {
    // The key is dropped from memory whether or not the keychain let go of it.
  }
  setApiKey(null);
}
