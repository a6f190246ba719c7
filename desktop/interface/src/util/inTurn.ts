/**
 * The function `run` made to take turns: each call starts once every earlier call has
 * ended, so that two runs never work on the same files at once. A run that fails fails
 * its own call only; the next one still gets its turn.
 */
export function inTurn<A extends unknown[]>(run: (...args: A) => Promise<void>): (...args: A) => Promise<void> {
  let last: Promise<unknown> = Promise.resolve();
  return (...args) => {
    const call = last.then(() => run(...args));
    last = call.catch(() => {});
    return call;
  };
}
