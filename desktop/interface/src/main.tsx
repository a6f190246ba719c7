import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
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
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
