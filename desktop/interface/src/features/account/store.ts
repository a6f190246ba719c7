import { defineStore } from '../../state/defineStore';

export interface AccountState {
  apiKey: string | null;
  /** Set once the start-up key lookup has finished, whatever its outcome. */
  ready: boolean;
  /** Set while a verification link is being redeemed. */
  verifying: boolean;
  userId: string | null;
  email: string | null;
}

export const useAccount = defineStore<AccountState>(() => ({
  apiKey: null,
  ready: false,
  verifying: false,
  userId: null,
  email: null,
}));

export function setApiKey(apiKey: string | null): void {
  useAccount.setState({ apiKey });
}

export function currentKey(): string | null {
  return useAccount.getState().apiKey;
}
