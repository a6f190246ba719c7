import { controlledRuns, flush } from '../test/runs';
import { Listeners } from './listeners';

describe('Listeners', () => {
  test('every listener is told, in the order added, until it is removed', () => {
    const heard: string[] = [];
    const listeners = new Listeners<[number]>();
    const removeFirst = listeners.add((n) => heard.push(`first ${n}`));
    listeners.add((n) => heard.push(`second ${n}`));
    listeners.tell(1);
    removeFirst();
    listeners.tell(2);
    expect(heard).toEqual(['first 1', 'second 1', 'second 2']);
  });

  test('told in turn, each listener finishes before the next starts', async () => {
    const log: string[] = [];
    const runs = controlledRuns(log);
    const listeners = new Listeners<[]>();
    listeners.add(() => runs.run('a'));
    listeners.add(() => runs.run('b'));
    let done = false;
    const telling = listeners.tellInTurn().then(() => {
      done = true;
    });
    await flush();
    expect(log).toEqual(['start a']);
    runs.end('a');
    await flush();
    expect(log).toEqual(['start a', 'end a', 'start b']);
    expect(done).toBe(false);
    runs.end('b');
    await telling;
    expect(done).toBe(true);
  });
});
