// The parts the meeting context form is built of.
import type { ComponentChildren } from 'preact';

/** A field's label; an optional field says so after it. */
export function FieldLabel({ label, optional = false }: { label: string; optional?: boolean }) {
  return (
    <span className="field-label">
      {optional ? (
        <>
          {`${label} `}
          <span className="optional">optional</span>
        </>
      ) : (
        label
      )}
    </span>
  );
}

/** A one-input field, labelled by the label around it. */
export function Field({ label, optional, children }: { label: string; optional?: boolean; children: ComponentChildren }) {
  return (
    <label className="field">
      <FieldLabel label={label} optional={optional} />
      {children}
    </label>
  );
}

/** A one-line text field that hands each edit on as it is typed. */
export function TextField({
  label,
  optional,
  value,
  placeholder,
  onInput,
}: {
  label: string;
  optional?: boolean;
  value: string;
  placeholder: string;
  onInput: (value: string) => void;
}) {
  return (
    <Field label={label} optional={optional}>
      <input className="text-input" value={value} placeholder={placeholder} onInput={(e) => onInput(e.currentTarget.value)} />
    </Field>
  );
}

/** A checkbox with its text before it. */
export function CheckRow({ text, checked, onChange }: { text: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="check-row">
      <span>{text}</span>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.currentTarget.checked)} />
    </label>
  );
}
