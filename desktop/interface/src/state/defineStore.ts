import { create, type StoreApi, type UseBoundStore } from 'zustand';

const resets: Array<() => void> = [];

/**
 * A feature's store, created from a function that gives its initial state. Every
 * store can be put back to that state at once (tests do so before each case).
 */
export function defineStore<T extends object>(initial: () => T): UseBoundStore<StoreApi<T>> {
  const store = create<T>()(() => initial());
  resets.push(() => store.setState(initial(), true));
  return store;
}

export function resetAllStores(): void {
  for (const reset of resets) reset();
}
