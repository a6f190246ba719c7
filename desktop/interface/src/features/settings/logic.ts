/** A number field's text as the number to store; an emptied field gives 0. */
export function numberFromField(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

/** "professional" → "Professional". */
export function chipLabel(value: string): string {
  return value.charAt(0).toUpperCase() + value.slice(1);
}

/** The account row: the e-mail, else the start of the user id, else a dash. */
export function accountLabel(email: string | null, userId: string | null): string {
  if (email) return email;
  if (userId) return `User ${userId.slice(0, 8)}...`;
  return '—';
}
