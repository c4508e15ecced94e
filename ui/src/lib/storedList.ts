// A list kept as JSON text in the web view's local storage. Text that is
// not a JSON list gives an empty list; unreadable text is reported to the
// console with `failure` ("Failed to load ...:").
export function readStoredList<T>(text: string | null, failure: string): T[] {
  if (!text) return []
  try {
    const parsed = JSON.parse(text)
    return Array.isArray(parsed) ? parsed : []
  } catch (e) {
    console.error(failure, e)
    return []
  }
}
