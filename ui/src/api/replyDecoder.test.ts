import { readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'

// The window's bridge reads every packed reply with this file's expression
// (the program puts its text into the page as it stands); these cases read
// packed texts written the way the core writes them (ASCII, everything else
// escaped) and compare with the same values as plain JSON.
const source = readFileSync(path.resolve(__dirname, '../../../src/desktop/reply_decoder.js'), 'utf8')
// eslint-disable-next-line no-eval
const unpack: (v: unknown) => unknown = (0, eval)(`(${source}\n)`)

const DIGITS = '0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnop'
// A code string: the width digit, then each number in that many digits.
function code(numbers: number[]): string {
  let width = 1
  while (numbers.some((n) => n >= 64 ** width)) width++
  let out = DIGITS[width]
  for (const n of numbers) for (let d = width - 1; d >= 0; d--) out += DIGITS[Math.floor(n / 64 ** d) % 64]
  return out
}
// A column table: texts numbered from 1 as first met over the text columns.
function table(keys: string[], rows: Record<string, unknown>[], textKeys: string[], packedValue: (v: unknown, key: string) => unknown = (v) => v) {
  const texts: string[] = []
  const number = (t: unknown) => {
    if (t === null) return 0
    let i = texts.indexOf(t as string)
    if (i < 0) i = texts.push(t as string) - 1
    return i + 1
  }
  const columns = keys.map((k) => (textKeys.includes(k) ? code(rows.map((r) => number(r[k]))) : [0, ...rows.map((r) => packedValue(r[k], k))]))
  return [2, keys, rows.length, ...columns, texts.join(''), code(texts.map((t) => t.length))]
}
// JSON as the core writes the packed text: every character outside ASCII
// escaped, lone surrogates included.
const asCore = (v: unknown) => JSON.stringify(v).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))
const read = (packed: unknown) => unpack(JSON.parse(asCore(packed)))
// Same values, same key order.
function same(got: unknown, plain: unknown) {
  expect(got).toStrictEqual(plain)
  expect(JSON.stringify(got)).toBe(JSON.stringify(plain))
}

describe('reading packed replies', () => {
  it('reads a column table of tricky texts, nulls, decimals and nested values', () => {
    const plain = [
      { id: 'a', amount: '100.50', note: 'Café\u2028', flag: true, extra: null },
      { id: 'b', amount: '-3.1000', note: '😀 "q" \\', flag: false, extra: { list: [1, 'x'] } },
      { id: 'a', amount: '100.50', note: null, flag: null, extra: [{ k: 1 }, { k: 2 }] },
      { id: '\ud800', amount: '0', note: '', flag: true, extra: [] },
    ]
    const packedExtra = (v: unknown, key: string) =>
      key !== 'extra' || v === null ? v : Array.isArray(v) ? (v.length ? [1, ['k'], 1, 2] : [0]) : { list: [0, 1, 'x'] }
    const packed = table(['id', 'amount', 'note', 'flag', 'extra'], plain, ['id', 'amount', 'note'], packedExtra)
    // The texts are written once each, repeated ones by number.
    expect(packed[3]).toBe('11213')
    expect(packed[8]).toBe('ab\ud800100.50-3.10000Café\u2028😀 "q" \\')
    same(read(packed), plain)
  })

  it('reads tables of one row, of many texts, of many keys, and with a __proto__ key', () => {
    const many = Array.from({ length: 70 }, (_, i) => ({ id: `t${i}`, n: i }))
    const wide = [Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`k${i}`, i % 3 ? `v${i}` : null]))]
    const proto = [JSON.parse('{"__proto__":"x","b":1}'), JSON.parse('{"__proto__":null,"b":2}')]
    const cases: [string, Record<string, unknown>[], string[]][] = [
      ['one row', [{ id: 'only', n: 1.5 }], ['id']],
      ['codes two digits wide', many, ['id']],
      ['more keys than the quick road', wide, Object.keys(wide[0])],
      ['__proto__ as a key', proto, ['__proto__']],
    ]
    for (const [name, rows, textKeys] of cases) {
      const packed = table(Object.keys(rows[0]), rows, textKeys)
      const got = read(packed) as object[]
      expect(got.length, name).toBe(rows.length)
      same(got, rows)
      for (const r of got) expect(Object.getPrototypeOf(r), name).toBe(Object.prototype)
    }
    expect((table(['id', 'n'], many, ['id'])[3] as string).slice(0, 5)).toBe('20102')
  })

  it('reads row tables, plain lists and objects as they stand', () => {
    const cases: [unknown, unknown][] = [
      [[0], []],
      [[0, 1, 'é', null, [0, [0]]], [1, 'é', null, [[]]]],
      [[1, ['a', 'b'], 1, 'x', 2, null], [{ a: 1, b: 'x' }, { a: 2, b: null }]],
      [{ status: 'ok', value: [1, ['n'], '1.10', '2.20'] }, { status: 'ok', value: [{ n: '1.10' }, { n: '2.20' }] }],
      [JSON.parse('{"__proto__":[0,1]}'), JSON.parse('{"__proto__":[1]}')],
      ['\u2028 \ud83d', '\u2028 \ud83d'],
      [12.5, 12.5],
      [null, null],
    ]
    for (const [packed, plain] of cases) same(read(packed), plain)
  })
})
