// A reason from the core as a sentence of its own: some end in a full stop,
// some are a reader's bare words ("… byte limit"), and the page writes its
// own sentence after them.
export function withFullStop(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`
}
