import { render } from 'preact';
import { App } from './app/App';
import { lookUpStoredKey } from './features/account/actions';
import './styles/base.css';
import './styles/auth.css';
import './styles/shell.css';
import './styles/home.css';
import './styles/settings.css';
import './styles/generation.css';
import './styles/results.css';
import './styles/library.css';
import './styles/cloud.css';

const root = document.getElementById('root');
if (root) {
  // The stored key decides the first screen: it is asked for now, while Preact renders and
  // runs its effects, rather than from an effect after the first (empty) render.
  void lookUpStoredKey();
  render(<App storedKeyAsked />, root);
}
