// Runs that a test ends or fails by hand, for code that orders asynchronous work.

/** A run whose end the test decides, noting when it starts and ends. */
export function controlledRuns(log: string[]) {
  const ends = new Map<string, () => void>();
  const fails = new Map<string, (error: Error) => void>();
  const run = (name: string) =>
    new Promise<void>((resolve, reject) => {
      log.push(`start ${name}`);
      ends.set(name, () => {
        log.push(`end ${name}`);
        resolve();
      });
      fails.set(name, reject);
    });
  return { run, end: (name: string) => ends.get(name)!(), fail: (name: string) => fails.get(name)!(new Error(name)) };
}

/** Lets every promise that is ready run on. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}
