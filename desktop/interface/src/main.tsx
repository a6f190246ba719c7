import { render } from 'preact';
import { App } from './app/App';
import { lookUpStoredKeyNow } from './features/account/actions';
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
  // The stored key decides the first screen. It is asked for before the first render and
  // waited for: the desktop has looked it up while the page loaded, so the answer is there
  // within milliseconds, and WebKit's first frame (which comes right after the load) shows
  // the right screen. Asked without waiting, the first frame would be empty, and the one
  // with the screen would come only once WebKit's compositor has started, 100 ms or more.
  lookUpStoredKeyNow();
  render(<App storedKeyAsked />, root);
}
