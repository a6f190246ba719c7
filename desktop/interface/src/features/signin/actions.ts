import { errorText } from '../../ui/errors';
import { invoke } from '../../platform/commands';
import { service, textField } from '../../platform/service';
import { setApiKey } from '../account/store';

export type SubmitOutcome = { error: string } | { signedIn: true } | { checkEmail: true };

export async function logIn(email: string, password: string): Promise<SubmitOutcome> {
  try {
    const { ok, body } = await service.login(email, password);
    if (!ok) return { error: textField(body, 'error') ?? 'Login failed' };
    const key = textField(body, 'api_key');
    if (!key) return { error: 'No API key returned. Verify your email first.' };
    // A key that cannot be stored is not used.
    await invoke('save_api_key', { apiKey: key });
    setApiKey(key);
    return { signedIn: true };
  } catch (error) {
    return { error: errorText(error) || 'Network error' };
  }
}

export async function signUp(email: string, password: string): Promise<SubmitOutcome> {
  try {
    const { ok, body } = await service.register(email, password);
    if (!ok) return { error: textField(body, 'error') ?? 'Sign up failed' };
    return { checkEmail: true };
  } catch (error) {
    return { error: errorText(error) || 'Network error' };
  }
}
