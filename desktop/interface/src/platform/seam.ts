// Each outside party is reached through one typed module whose implementation can be
// swapped as a whole: the real one talks to the desktop shell or the deck service,
// tests install a fake with just the handlers they need.

export interface Seam<T extends object> {
  /** The current implementation; every call goes through it. */
  readonly api: T;
  /** Replaces the implementation and gives back the previous one. */
  install(impl: T): T;
  /** Puts the real implementation back. */
  restore(): void;
}

export function createSeam<T extends object>(real: T): Seam<T> {
  let current = real;
  const api = new Proxy({} as T, {
    get(_target, prop) {
      const value = (current as Record<PropertyKey, unknown>)[prop];
      return typeof value === 'function' ? value.bind(current) : value;
    },
  });
  return {
    api,
    install(impl) {
      const previous = current;
      current = impl;
      return previous;
    },
    restore() {
      current = real;
    },
  };
}
