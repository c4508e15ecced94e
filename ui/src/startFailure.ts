// What the start-up page says when the budget could not be opened for any
// reason but another window holding it.

// The error's own words: an InitError object's message, or the text.
export function failureMessage(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message
    if (typeof message === 'string' && message !== '') return message
  }
  if (typeof error === 'string' && error !== '') return error
  return String(error)
}

// The folder that holds the database file (the path up to its last "/").
export function dataFolderOf(databasePath: string): string {
  const cut = databasePath.lastIndexOf('/')
  if (cut < 0) return databasePath
  if (cut === 0) return '/'
  return databasePath.slice(0, cut)
}
