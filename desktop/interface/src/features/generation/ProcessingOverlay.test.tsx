import { act, render, screen } from '@testing-library/preact';
import { useDeck } from '../deck/store';
import { ringDash } from './logic';
import { ProcessingOverlay } from './ProcessingOverlay';

// The ring is drawn by SVG stroke attributes, which the page sets by the names it is
// given: a misspelt one is simply ignored by the browser, so they are checked here.
test('the progress ring follows the progress with its stroke attributes', () => {
  act(() => useDeck.setState({ progress: 30, progressMessage: 'Transcribing audio...' }));
  const { container } = render(<ProcessingOverlay />);
  const bar = container.querySelector('circle.progress-ring-bar');
  const track = container.querySelector('circle:not(.progress-ring-bar)');
  expect(bar).toHaveAttribute('stroke-dasharray', ringDash(30));
  expect(bar).toHaveAttribute('stroke-width', '6');
  expect(bar).toHaveAttribute('stroke-linecap', 'round');
  expect(track).toHaveAttribute('stroke-width', '6');
  expect(screen.getByText('30%')).toBeInTheDocument();

  act(() => useDeck.setState({ progress: 75 }));
  expect(bar).toHaveAttribute('stroke-dasharray', ringDash(75));
  expect(screen.getByText('75%')).toBeInTheDocument();
});
