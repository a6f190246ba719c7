import { act, render, screen } from '@testing-library/preact';
import { render as preactRender } from 'preact';
import { defineStore, resetAllStores } from './defineStore';

// A store of its own: the features' stores are not touched here.
const useCounter = defineStore(() => ({ count: 0, label: 'start' }));

/** Shows the count and tells how often it was drawn. */
function Count({ drawn }: { drawn: () => void }) {
  const count = useCounter((s) => s.count);
  drawn();
  return <p>{`count ${count}`}</p>;
}

function Whole() {
  const state = useCounter();
  return <p>{`${state.label} ${state.count}`}</p>;
}

describe('a component reading a store', () => {
  test('is drawn again when its part changes, and only then', () => {
    const drawn = vi.fn();
    render(<Count drawn={drawn} />);
    expect(screen.getByText('count 0')).toBeInTheDocument();
    expect(drawn).toHaveBeenCalledTimes(1);

    act(() => useCounter.setState({ label: 'other' }));
    expect(drawn).toHaveBeenCalledTimes(1);

    act(() => useCounter.setState({ count: 2 }));
    expect(screen.getByText('count 2')).toBeInTheDocument();
    expect(drawn).toHaveBeenCalledTimes(2);
  });

  test('without a selector reads the whole state', () => {
    render(<Whole />);
    act(() => useCounter.setState({ label: 'both', count: 3 }));
    expect(screen.getByText('both 3')).toBeInTheDocument();
  });

  test('sees a change made after its render but before its effects ran', async () => {
    vi.useFakeTimers();
    const root = document.body.appendChild(document.createElement('div'));
    // Drawn outside act(): the subscription waits for the effects, which wait for a timer.
    preactRender(<Count drawn={() => {}} />, root);
    expect(root).toHaveTextContent('count 0');
    useCounter.setState({ count: 5 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(root).toHaveTextContent('count 5');
    preactRender(null, root);
    root.remove();
  });

  test('stops listening once it is gone', () => {
    const selector = vi.fn((s: { count: number }) => s.count);
    function Reader() {
      return <p>{useCounter(selector)}</p>;
    }
    const { unmount } = render(<Reader />);
    act(() => unmount());
    selector.mockClear();
    act(() => useCounter.setState({ count: 9 }));
    expect(selector).not.toHaveBeenCalled();
  });
});

test('resetAllStores puts a store back to its start and redraws its readers', () => {
  render(<Whole />);
  act(() => useCounter.setState({ label: 'changed', count: 7 }));
  expect(screen.getByText('changed 7')).toBeInTheDocument();
  act(() => resetAllStores());
  expect(useCounter.getState()).toEqual({ count: 0, label: 'start' });
  expect(screen.getByText('start 0')).toBeInTheDocument();
});
