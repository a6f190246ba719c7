import type { TargetedSubmitEvent } from 'preact';
import { useState } from 'preact/hooks';
import { LogoTile } from '../../ui/LogoTile';
import { logIn, signUp } from './actions';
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

/** Sign in, create an account, or wait for the verification e-mail. */
export function SignInScreen() {
  const [mode, setMode] = useState<SignInMode>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const switchTo = (next: SignInMode) => {
    setMode(next);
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
    else if ('checkEmail' in outcome) setMode('check_email');
    setBusy(false);
  };

  if (mode === 'check_email') {
    return (
      <div className="auth-backdrop">
        <div className="auth-card">
          <LogoTile size="large" />
          <h1 className="auth-title">Check your email</h1>
          <p className="auth-text">
            We sent a verification link to <b>{email}</b>. Click it to complete sign up. The link will open Vantiro
            automatically.
          </p>
          <button
            type="button"
            className="link-button"
            onClick={() => {
              setMode('login');
              setEmail('');
              setPassword('');
            }}
          >
            Back to sign in
          </button>
        </div>
      </div>
    );
  }

  const login = mode === 'login';
  return (
    <div className="auth-backdrop">
      <div className="auth-card">
        <LogoTile size="large" />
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
            onInput={(e) => setEmail(e.currentTarget.value)}
          />
          <input
            className="auth-input"
            type="password"
            placeholder="Password"
            autoComplete={login ? 'current-password' : 'new-password'}
            value={password}
            disabled={busy}
            onInput={(e) => setPassword(e.currentTarget.value)}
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
      </div>
    </div>
  );
}
