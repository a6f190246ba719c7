/**
 * The listeners to one kind of event, so that a feature can tell those above it without
 * importing them: they add themselves (through the app, which wires features together).
 */
export class Listeners<A extends unknown[]> {
  private readonly all = new Set<(...args: A) => unknown>();

  /** Adds a listener; gives back the function that removes it. */
  add(listener: (...args: A) => unknown): () => void {
    this.all.add(listener);
    return () => {
      this.all.delete(listener);
    };
  }

  /** Calls every listener, in the order they were added. */
  tell(...args: A): void {
    for (const listener of this.all) listener(...args);
  }

  /** Calls every listener in that order, each once the one before has finished. */
  async tellInTurn(...args: A): Promise<void> {
    for (const listener of this.all) await listener(...args);
  }
}
