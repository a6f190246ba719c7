import { controlledRuns, flush } from '../test/runs';
import { inTurn } from './inTurn';

/** Two calls of a function made to take turns, made one right after the other. */
async function twoCalls() {
  const log: string[] = [];
  const runs = controlledRuns(log);
  const queued = inTurn(runs.run);
  const first = queued('a');
  const second = queued('b');
  await flush();
  return { log, runs, first, second };
}

describe('inTurn', () => {
  test('a call starts only once the one before has ended', async () => {
    const { log, runs, first, second } = await twoCalls();
    expect(log).toEqual(['start a']);
    runs.end('a');
    await first;
    await flush();
    expect(log).toEqual(['start a', 'end a', 'start b']);
    runs.end('b');
    await second;
  });

  test('a failed run fails its own call and the next still runs', async () => {
    const { log, runs, first, second } = await twoCalls();
    runs.fail('a');
    await expect(first).rejects.toThrow('a');
    await flush();
    expect(log).toEqual(['start a', 'start b']);
    runs.end('b');
    await expect(second).resolves.toBeUndefined();
  });
});
