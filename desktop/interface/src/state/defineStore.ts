import { useEffect, useRef, useState } from 'preact/hooks';
import { createStore, type StoreApi } from 'zustand/vanilla';

/**
 * A feature's store, which is also the hook that reads it: `useX((s) => s.field)` in a
 * component, `useX.getState()` / `useX.setState()` / `useX.subscribe()` anywhere else.
 */
export type BoundStore<T> = StoreApi<T> & {
  (): T;
  <U>(selector: (state: T) => U): U;
};

const resets: Array<() => void> = [];

/**
 * The part of a store's state a component shows. The component is drawn again when that
 * part changes (by Object.is, so a selector should pick a field rather than build a new
 * object); a change of some other part of the state leaves it alone.
 */
function useSlice<T, U>(store: StoreApi<T>, selector: (state: T) => U): U {
  const slice = selector(store.getState());
  const [, redraw] = useState(0);
  // The subscription outlives this render, so it compares with what was drawn last,
  // through the selector of that render (selectors are usually new arrows each time).
  const drawn = useRef({ selector, slice });
  drawn.current = { selector, slice };
  useEffect(() => {
    const compare = () => {
      const { selector: select, slice: shown } = drawn.current;
      if (!Object.is(select(store.getState()), shown)) redraw((n) => n + 1);
    };
    // Effects run after the render: a change made in between is caught here.
    compare();
    return store.subscribe(compare);
  }, [store]);
  return slice;
}

const whole = <T,>(state: T): T => state;

/**
 * A feature's store, created from a function that gives its initial state. Every
 * store can be put back to that state at once (tests do so before each case).
 */
export function defineStore<T extends object>(initial: () => T): BoundStore<T> {
  const store = createStore<T>()(() => initial());
  const useStore = <U,>(selector: (state: T) => U = whole as (state: T) => U) => useSlice(store, selector);
  resets.push(() => store.setState(initial(), true));
  return Object.assign(useStore, store) as BoundStore<T>;
}

export function resetAllStores(): void {
  for (const reset of resets) reset();
}
