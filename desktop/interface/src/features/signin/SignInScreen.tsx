import { useState } from 'preact/hooks';
import { CheckEmailCard } from './CheckEmailCard';
import { CredentialsCard } from './CredentialsCard';
import type { SignInMode } from './logic';

/**
 * Sign in, create an account, or wait for the verification e-mail. The e-mail typed
 * stays from one step to the next; going back from the wait starts afresh.
 */
export function SignInScreen() {
  const [mode, setMode] = useState<SignInMode>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');

  if (mode === 'check_email') {
    const back = () => {
      setMode('login');
      setEmail('');
      setPassword('');
    };
    return <CheckEmailCard email={email} onBack={back} />;
  }
  return (
    <CredentialsCard mode={mode} email={email} password={password} onEmail={setEmail} onPassword={setPassword} onMode={setMode} />
  );
}
