import { describe, expect, it } from 'vitest'
import { dayStop, keyTarget, markDays } from './calendarKeys'

// The grid's markup as it draws a month (cells with their items) and a month
// list (a heading row per day, then that day's rows).
function month(): HTMLElement {
  const root = document.createElement('div')
  root.innerHTML = `
    <table><tr>
      <td class="fc-daygrid-day" data-date="2026-12-04"><a class="fc-event vk-cal-summary" tabindex="0">▶ 2 bills</a></td>
      <td class="fc-daygrid-day" data-date="2026-12-05"></td>
      <td class="fc-daygrid-day" data-date="2026-12-06" tabindex="0"></td>
    </tr></table>`
  return root
}
function list(): HTMLElement {
  const root = document.createElement('div')
  root.innerHTML = `
    <table><tbody>
      <tr class="fc-list-day" data-date="2026-12-04"></tr>
      <tr class="fc-list-event" id="plain"></tr>
      <tr class="fc-list-event vk-cal-summary" id="header4"></tr>
      <tr class="fc-list-day" data-date="2026-12-08"></tr>
      <tr class="fc-list-event vk-cal-summary" id="summary8"></tr>
    </tbody></table>`
  return root
}

describe('calendar keyboard stops', () => {
  it('makes a stop of each day with entries, and takes it from a day without', () => {
    const root = month()
    markDays(root, (date) => date !== '2026-12-06')
    const stops = [...root.querySelectorAll<HTMLElement>('td')].map((td) => td.getAttribute('tabindex'))
    expect(stops).toEqual(['0', '0', null])
  })

  it('Enter opens a day that is a stop, clicks a list row, and leaves everything else alone', () => {
    const root = month()
    const [withItem, bare, marked] = root.querySelectorAll<HTMLElement>('td')
    expect(keyTarget(marked)).toEqual({ date: '2026-12-06' })
    expect(keyTarget(bare)).toBeNull()
    expect(keyTarget(withItem.querySelector('a'))).toBeNull()
    const row = list().querySelector<HTMLElement>('#plain')!
    expect(keyTarget(row)).toEqual({ row })
  })

  it('after a day opens or closes the focus goes to its own first summary, else the day, else nowhere', () => {
    const grid = month()
    expect(dayStop(grid, '2026-12-04')?.textContent).toBe('▶ 2 bills')
    expect(dayStop(grid, '2026-12-06')?.dataset.date).toBe('2026-12-06')
    expect(dayStop(grid, '2026-12-05')).toBeNull()
    const rows = list()
    expect(dayStop(rows, '2026-12-04')?.id).toBe('header4')
    expect(dayStop(rows, '2026-12-08')?.id).toBe('summary8')
    expect(dayStop(rows, '2026-12-06')).toBeNull()
  })
})
