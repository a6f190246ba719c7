import type { TargetedSubmitEvent } from 'preact';
import { useState } from 'preact/hooks';
import { logIn, signUp } from './actions';
import { AuthCard } from './AuthCard';
import { validateSignIn, type SignInMode } from './logic';

/**
 * Puts the cursor in the e-mail field each time the form appears (also when coming back
 * from "Check your email"). The autofocus attribute would not do: the browser honours it
 * once per document, and this window's document outlives many sign-ins. Defined once, so
 * that a redraw does not call it again.
 */
const focusWhenShown = (field: HTMLInputElement | null) => {
  field?.focus();
};

interface CredentialsCardProps {
  mode: 'login' | 'signup';
  email: string;
  password: string;
  onEmail: (email: string) => void;
  onPassword: (password: string) => void;
  /** Another step: the other of sign-in and sign-up, or the wait for the e-mail. */
  onMode: (mode: SignInMode) => void;
}

/**
 * The e-mail and password form, to sign in or to create an account; while it is sent the
 * form is disabled, and what went wrong shows above its button.
 */
export function CredentialsCard({ mode, email, password, onEmail, onPassword, onMode }: CredentialsCardProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const switchTo = (next: SignInMode) => {
    onMode(next);
    setError('');
  };

  const submit = async (event: TargetedSubmitEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    const invalid = validateSignIn(mode, email, password);
    if (invalid) {
      setError(invalid);
      return;
    }
    setBusy(true);
    const outcome = mode === 'signup' ? await signUp(email, password) : await logIn(email, password);
    if ('error' in outcome) setError(outcome.error);
    else if ('checkEmail' in outcome) onMode('check_email');
    setBusy(false);
  };

  const login = mode === 'login';
  return (
    <AuthCard>
      <h1 className="auth-title">Vantiro</h1>
      <p className="auth-subtitle">{login ? 'Sign in to your account' : 'Create your account'}</p>
      <form className="auth-form" onSubmit={submit}>
        <input
          className="auth-input"
          type="email"
          placeholder="Email"
          autoComplete="email"
          ref={focusWhenShown}
          value={email}
          disabled={busy}
          onInput={(e) => onEmail(e.currentTarget.value)}
        />
        <input
          className="auth-input"
          type="password"
          placeholder="Password"
          autoComplete={login ? 'current-password' : 'new-password'}
          value={password}
          disabled={busy}
          onInput={(e) => onPassword(e.currentTarget.value)}
        />
        {error !== '' && (
          <div className="auth-error" role="alert">
            {error}
          </div>
        )}
        <button type="submit" className="auth-submit" disabled={busy}>
          {busy ? '...' : login ? 'Sign in' : 'Create account'}
        </button>
      </form>
      <p className="auth-switch">
        {login ? 'New here? ' : 'Already have an account? '}
        <button type="button" className="link-button" onClick={() => switchTo(login ? 'signup' : 'login')}>
          {login ? 'Create an account' : 'Sign in'}
        </button>
      </p>
    </AuthCard>
  );
}
