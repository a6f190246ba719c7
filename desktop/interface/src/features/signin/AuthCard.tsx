import type { ComponentChildren } from 'preact';
import { LogoTile } from '../../ui/LogoTile';

/** The card, under the logo, that every step of signing in is shown on. */
export function AuthCard({ children }: { children: ComponentChildren }) {
  return (
    <div className="auth-backdrop">
      <div className="auth-card">
        <LogoTile size="large" />
        {children}
      </div>
    </div>
  );
}
