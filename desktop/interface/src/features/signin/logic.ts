export type SignInMode = 'login' | 'signup' | 'check_email';

/** The message that stops a submission before anything is sent, or null. */
export function validateSignIn(mode: SignInMode, email: string, password: string): string | null {
  if (email === '' || password === '') return 'Email and password required';
  if (mode === 'signup' && password.length < 8) return 'Password must be at least 8 characters';
  return null;
}
