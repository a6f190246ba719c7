import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { resetAllStores } from '../state/defineStore';
import { installRefusingFakes, takeUnexpectedCalls } from './fakes';

// Testing Library's waitFor advances fake timers only when it sees a `jest` object.
(globalThis as { jest?: unknown }).jest = {
  advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms),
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
