import { initialSettings } from '../settings/store';
import {
  MANUAL_RECORDING,
  chosenFileName,
  decideTick,
  formatElapsed,
  homeRelativePath,
  labelEnabled,
  recordingName,
} from './logic';

describe('formatElapsed', () => {
  test.each([
    [0, '00:00'],
    [59, '00:59'],
    [65, '01:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [36000, '10:00:00'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('automatic start', () => {
  const on = { ...initialSettings(), auto_record: true };
  const idle = { recording: false, finalizing: false, appName: '' };

  test.each([
    ['Zoom on', ['Zoom'], on, 'Zoom'],
    ['auto-record off', ['Zoom'], { ...on, auto_record: false }, null],
    ['Zoom switched off', ['Zoom'], { ...on, detect_zoom: false }, null],
    ['Teams switched off', ['Microsoft Teams'], { ...on, detect_teams: false }, null],
    ['Teams on', ['Microsoft Teams'], on, 'Microsoft Teams'],
    ['Meet on', ['Google Meet (Chrome)'], on, 'Google Meet (Chrome)'],
    ['Webex off by default', ['Webex'], on, null],
    ['Webex switched on', ['Webex'], { ...on, detect_webex: true }, 'Webex'],
    ['Slack off by default', ['Slack Huddle'], on, null],
    ['Slack switched on', ['Slack Huddle'], { ...on, detect_slack: true }, 'Slack Huddle'],
    ['only the first label counts', ['Slack Huddle', 'Zoom'], on, null],
    ['the first enabled label starts', ['Zoom', 'Slack Huddle'], on, 'Zoom'],
    ['tests are case-sensitive', ['zoom'], on, null],
    ['nothing detected', [], on, null],
  ])('%s', (_name, detected, settings, start) => {
    expect(decideTick({ detected, settings, ...idle }).start).toBe(start);
  });

  test('no automatic start while recording or finalizing', () => {
    expect(decideTick({ detected: ['Zoom'], settings: on, ...idle, recording: true, appName: 'Zoom' }).start).toBeNull();
    expect(decideTick({ detected: ['Zoom'], settings: on, ...idle, finalizing: true }).start).toBeNull();
  });

  test('labelEnabled matches substrings', () => {
    expect(labelEnabled('Zoom Workplace', on)).toBe(true);
    expect(labelEnabled('Discord', on)).toBe(false);
  });
});

describe('automatic stop and the finalizing flag', () => {
  const settings = initialSettings();
  test.each([
    ['an empty list stops a detected recording', [], true, false, 'Zoom', true, false],
    ['the record button is exempt', [], true, false, MANUAL_RECORDING, false, false],
    ['a running meeting keeps it going', ['Zoom'], true, false, 'Zoom', false, false],
    ['an empty list clears finalizing', [], false, true, 'Zoom', false, true],
    ['finalizing stays while the app runs', ['Zoom'], false, true, 'Zoom', false, false],
  ])('%s', (_name, detected, recording, finalizing, appName, stop, clearFinalizing) => {
    const decision = decideTick({ detected, settings, recording, finalizing, appName });
    expect(decision.stop).toBe(stop);
    expect(decision.clearFinalizing).toBe(clearFinalizing);
  });
});

describe('paths and names', () => {
  test.each([
    ['/home/ana/Vantiro/recordings/a.mp4', '/home/ana', 'Vantiro/recordings/a.mp4'],
    ['/home/ana/Vantiro/recordings/a.mp4', '/home/ana/', 'Vantiro/recordings/a.mp4'],
    ['/Users/ana/Vantiro/recordings/a.mp4', '/Users/ana', 'Vantiro/recordings/a.mp4'],
    ['/home/anabel/x.mp4', '/home/ana', '/home/anabel/x.mp4'],
    ['/tmp/x.mp4', '/home/ana', '/tmp/x.mp4'],
    ['/home/ana', '/home/ana', '/home/ana'],
    ['/home/ana/x.mp4', '', '/home/ana/x.mp4'],
  ])('%s under home %s reads %s', (path, home, expected) => {
    expect(homeRelativePath(path, home)).toBe(expected);
  });

  test.each([
    ['/home/ana/Vantiro/recordings/vantiro_rec_1.mp4', 'vantiro_rec_1.mp4'],
    ['/home/ana/Vantiro/recordings/', 'recording.mp4'],
    ['plain.mp4', 'plain.mp4'],
  ])('a recording at %s is named %s', (path, name) => {
    expect(recordingName(path)).toBe(name);
  });

  test.each([
    ['/home/ana/Videos/call.mov', 'call.mov'],
    ['/home/ana/Videos/', 'recording'],
    ['C:/Users/ana/call.mp4', 'call.mp4'],
    ['folder\\call.mp4', 'folder\\call.mp4'],
  ])('a chosen file at %s is named %s', (path, name) => {
    expect(chosenFileName(path)).toBe(name);
  });
});
