import { describe, expect, it } from 'vitest'
import { dataFolderOf, failureMessage } from './startFailure'

describe('the start-up failure page', () => {
  it.each([
    [
      { kind: 'failed', message: 'IO error: Permission denied (os error 13)' },
      'IO error: Permission denied (os error 13)',
    ],
    ['Database not initialized', 'Database not initialized'],
    [new Error('vornKettle hit an internal error: boom'), 'vornKettle hit an internal error: boom'],
    [{ kind: 'failed' }, '[object Object]'],
  ])('shows the core message of %j', (error, shown) => {
    expect(failureMessage(error)).toBe(shown)
  })

  it.each([
    ['/home/u/.local/share/vornkettle/vornkettle.db', '/home/u/.local/share/vornkettle'],
    ['/data-as-file/vornkettle.db', '/data-as-file'],
    ['/vornkettle.db', '/'],
    ['vornkettle.db', 'vornkettle.db'],
  ])('names the folder of %s', (file, folder) => {
    expect(dataFolderOf(file)).toBe(folder)
  })
})
