import { AuthCard } from './AuthCard';

/** After a sign-up: the account waits for the link sent to `email`. */
export function CheckEmailCard({ email, onBack }: { email: string; onBack: () => void }) {
  return (
    <AuthCard>
      <h1 className="auth-title">Check your email</h1>
      <p className="auth-text">
        We sent a verification link to <b>{email}</b>. Click it to complete sign up. The link will open Vantiro
        automatically.
      </p>
      <button type="button" className="link-button" onClick={onBack}>
        Back to sign in
      </button>
    </AuthCard>
  );
}
