import { controlledRuns, flush } from '../test/runs';
import { inTurn } from './inTurn';

describe('inTurn', () => {
  test('a call starts only once the one before has ended', async () => {
    const log: string[] = [];
    const runs = controlledRuns(log);
    const queued = inTurn(runs.run);
    const first = queued('a');
    const second = queued('b');
    await flush();
    expect(log).toEqual(['start a']);
    runs.end('a');
    await first;
    await flush();
    expect(log).toEqual(['start a', 'end a', 'start b']);
    runs.end('b');
    await second;
  });

  test('a failed run fails its own call and the next still runs', async () => {
    const log: string[] = [];
    const runs = controlledRuns(log);
    const queued = inTurn(runs.run);
    const first = queued('a');
    const second = queued('b');
    await flush();
    runs.fail('a');
    await expect(first).rejects.toThrow('a');
    await flush();
    expect(log).toEqual(['start a', 'start b']);
    runs.end('b');
    await expect(second).resolves.toBeUndefined();
  });
});
