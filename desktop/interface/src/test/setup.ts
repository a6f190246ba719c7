import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/preact';
import { options } from 'preact';
import { afterEach, beforeEach, vi } from 'vitest';
import { resetAllStores } from '../state/defineStore';
import { installRefusingFakes, takeUnexpectedCalls } from './fakes';

// Testing Library's waitFor advances fake timers only when it sees a `jest` object.
(globalThis as { jest?: unknown }).jest = {
  advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms),
};

// Preact runs effects after the next frame (requestAnimationFrame, or a 35 ms timeout).
// Under the tests' fake clock no frame comes by itself, so an effect of a render that
// happened outside act() would wait for a clock the test never moves that far. Here they
// run on a zero-delay timer instead: still after the render and its pending promises, as
// in the window, and settle()/advance() let them run.
options.requestAnimationFrame = (flush) => {
  setTimeout(flush, 0);
};

beforeEach(() => {
  installRefusingFakes();
  resetAllStores();
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  const calls = takeUnexpectedCalls();
  if (calls.length > 0) throw new Error(`The test made calls it did not set up:\n${calls.join('\n')}`);
});
