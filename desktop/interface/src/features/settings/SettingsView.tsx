import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { AppSettings } from '../../platform/commands';
import { signOut } from '../account/actions';
import { useAccount } from '../account/store';
import { openRecordingsFolder } from './actions';
import { accountLabel, chipLabel, numberFromField } from './logic';
import { changeSetting, useSettings } from './store';

type BooleanKey = {
  [K in keyof AppSettings]: AppSettings[K] extends boolean ? K : never;
}[keyof AppSettings];
type NumberKey = 'auto_stop_minutes' | 'min_recording_seconds' | 'keep_recordings_days';

const STYLES = ['professional', 'creative', 'minimal', 'bold', 'dark'];
const THEMES = ['blue', 'green', 'purple', 'orange', 'dark'];

function Group({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section className="settings-group" aria-label={title}>
      <h2 className="settings-group-title">{title}</h2>
      {children}
    </section>
  );
}

function Toggle({ label, name, hint }: { label: string; name: BooleanKey; hint?: string }) {
  const checked = useSettings((s) => s.settings[name]);
  return (
    <label className="settings-row">
      <span className="settings-row-text">
        <span>{label}</span>
        {hint && <span className="settings-hint">{hint}</span>}
      </span>
      <input
        type="checkbox"
        className="switch"
        checked={checked}
        onChange={(e) => changeSetting(name, e.currentTarget.checked)}
      />
    </label>
  );
}

function NumberField({ label, name, min, max }: { label: string; name: NumberKey; min: number; max: number }) {
  const value = useSettings((s) => s.settings[name]);
  // The field keeps the text as typed (an emptied field stays empty while it counts as 0)
  // while that text still gives the setting; a setting changed elsewhere shows as itself.
  // Worked out on each render rather than in an effect: effects run a frame later, and
  // one of an earlier keystroke would put its older text back over the newer one.
  const [typed, setTyped] = useState<string | null>(null);
  const text = typed !== null && numberFromField(typed) === value ? typed : String(value);
  const id = `setting-${name}`;
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="number"
        className="number-input"
        min={min}
        max={max}
        value={text}
        onInput={(e) => {
          setTyped(e.currentTarget.value);
          changeSetting(name, numberFromField(e.currentTarget.value));
        }}
      />
    </div>
  );
}

function Chips({ label, name, values }: { label: string; name: 'default_style' | 'default_theme'; values: string[] }) {
  const current = useSettings((s) => s.settings[name]);
  return (
    <div className="settings-field">
      <span className="settings-field-label">{label}</span>
      <div className="chips" role="group" aria-label={label}>
        {values.map((value) => (
          <button
            key={value}
            type="button"
            className={`chip${value === current ? ' chip--active' : ''}`}
            aria-pressed={value === current}
            onClick={() => changeSetting(name, value)}
          >
            {chipLabel(value)}
          </button>
        ))}
      </div>
    </div>
  );
}

function MaxSlides() {
  const value = useSettings((s) => s.settings.max_slides);
  return (
    <div className="settings-field">
      <label htmlFor="setting-max_slides">{`Max slides: ${value}`}</label>
      <input
        id="setting-max_slides"
        type="range"
        className="slider"
        min={3}
        max={20}
        step={1}
        value={value}
        onInput={(e) => changeSetting('max_slides', numberFromField(e.currentTarget.value))}
      />
    </div>
  );
}

function AccountRow() {
  const email = useAccount((s) => s.email);
  const userId = useAccount((s) => s.userId);
  return (
    <>
      <div className="settings-row settings-row--static">
        <span className="settings-row-text">Signed in</span>
        <span className="settings-account">{accountLabel(email, userId)}</span>
      </div>
      <div className="settings-buttons">
        <button type="button" className="button button--secondary" onClick={() => void openRecordingsFolder()}>
          Open recordings folder
        </button>
        <button type="button" className="button button--danger" onClick={() => void signOut()}>
          Sign out
        </button>
      </div>
    </>
  );
}

/**
 * The settings screen. `currentlyDetected` shows the meeting apps detected now; that list
 * belongs to the recording feature, which reads these settings, so the layout hands it in.
 */
export function SettingsView({ currentlyDetected }: { currentlyDetected: ComponentChildren }) {
  return (
    <div className="settings-view">
      <h1 className="view-title">Settings</h1>
      <Group title="Auto-recording">
        <Toggle
          label="Auto-record meetings"
          name="auto_record"
          hint="Automatically starts recording when a meeting app is detected"
        />
      </Group>
      <Group title="Detect these apps">
        <Toggle label="Zoom" name="detect_zoom" />
        <Toggle label="Microsoft Teams" name="detect_teams" />
        <Toggle label="Google Meet (Chrome)" name="detect_meet" />
        <Toggle label="Webex" name="detect_webex" />
        <Toggle label="Slack Huddle" name="detect_slack" />
      </Group>
      <Group title="Recording">
        <div className="settings-fields">
          <NumberField label="Auto-stop after (minutes)" name="auto_stop_minutes" min={5} max={180} />
          <NumberField label="Minimum recording length (seconds)" name="min_recording_seconds" min={30} max={600} />
          <NumberField label="Keep recordings (days)" name="keep_recordings_days" min={1} max={30} />
        </div>
      </Group>
      <Group title="Slide defaults">
        <Chips label="Style" name="default_style" values={STYLES} />
        <Chips label="Theme" name="default_theme" values={THEMES} />
        <MaxSlides />
      </Group>
      <Group title="Account">
        <AccountRow />
      </Group>
      <Group title="System">
        <Toggle label="Launch at login" name="launch_at_login" />
      </Group>
      <Group title="Currently detected">{currentlyDetected}</Group>
    </div>
  );
}
