import { invoke } from '../platform/commands';
import { fs } from '../platform/shell';
import { service } from '../platform/service';
import { fakeCommands, takeUnexpectedCalls } from './fakes';

// The fakes must make a call that a test did not set up impossible to miss.
test('calls without a handler are refused and recorded', async () => {
  fakeCommands({ get_api_key: () => 'k' });
  await expect(invoke('get_api_key')).resolves.toBe('k');
  await expect(invoke('clear_api_key')).rejects.toThrow("invoke('clear_api_key')");
  await expect(Promise.resolve().then(() => fs.home())).rejects.toThrow('fs.home');
  await expect(Promise.resolve().then(() => service.credits('k'))).rejects.toThrow('service.credits');
  expect(takeUnexpectedCalls()).toHaveLength(3);
});
