// The calendar grid used from the keyboard. The grid's items are stops of
// their own (Enter or Space does what a click does), but a date cell is not,
// and a day holding only transfers shows no item while collapsed: so every
// day with entries becomes a stop itself, which Enter or Space opens as a
// click on the date does. Its items follow it in Tab order. The month list
// draws its items as table rows, which are made stops here too.
//
// A day's items are drawn anew when it is expanded or collapsed, which takes
// the focused item off the page: `dayStop` finds where the focus goes then.

const CELL = 'td.fc-daygrid-day[data-date]'
const LIST_ROW = 'tr.fc-list-event'

// Makes the cells of the days for which `hasEntries` answers true stops, and
// every other cell none. Cells the grid keeps keep what is set here, so this
// runs again whenever the entries or the drawn dates change.
export function markDays(root: HTMLElement, hasEntries: (date: string) => boolean): void {
  for (const cell of root.querySelectorAll<HTMLElement>(CELL)) markDay(cell, hasEntries)
}

// The same for one cell, as the grid draws it.
export function markDay(cell: HTMLElement, hasEntries: (date: string) => boolean): void {
  if (!cell.matches(CELL)) return
  if (hasEntries(cell.dataset.date!)) cell.tabIndex = 0
  else cell.removeAttribute('tabindex')
}

// An item of the month list, once drawn, becomes a stop.
export function markListItem(el: HTMLElement): void {
  if (el.matches(LIST_ROW)) el.tabIndex = 0
}

// What Enter or Space on `target` opens: the date of a day cell that is a
// stop, or the list row to be clicked; null for anything else, whose own
// handler (or none) answers.
export function keyTarget(target: EventTarget | null): { date: string } | { row: HTMLElement } | null {
  if (!(target instanceof HTMLElement)) return null
  if (target.matches(CELL) && target.tabIndex === 0) return { date: target.dataset.date! }
  if (target.matches(LIST_ROW)) return { row: target }
  return null
}

// Where the focus goes once the day `date` has been expanded or collapsed:
// its first summary or header item, else the day itself; null when the day
// has neither on the page (a day of transfers only, collapsed in the list).
export function dayStop(root: HTMLElement, date: string): HTMLElement | null {
  const cell = root.querySelector<HTMLElement>(`td.fc-daygrid-day[data-date="${date}"]`)
  if (cell) return cell.querySelector<HTMLElement>('.fc-event.vk-cal-summary') ?? (cell.tabIndex === 0 ? cell : null)
  let row = root.querySelector(`tr.fc-list-day[data-date="${date}"]`)?.nextElementSibling
  for (; row && !row.matches('tr.fc-list-day'); row = row.nextElementSibling) {
    if (row instanceof HTMLElement && row.matches(`${LIST_ROW}.vk-cal-summary`)) return row
  }
  return null
}
