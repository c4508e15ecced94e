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
function table(
  keys: string[],
  rows: Record<string, unknown>[],
  textKeys: string[],
  packedValue: (v: unknown, key: string) => unknown = (v) => v,
) {
  const texts: string[] = []
  const numbers = new Map<string, number>()
  const number = (t: unknown) => {
    if (t === null) return 0
    let i = numbers.get(t as string)
    if (i === undefined) numbers.set(t as string, (i = texts.push(t as string)))
    return i
  }
  const columns = keys.map((k) =>
    textKeys.includes(k) ? code(rows.map((r) => number(r[k]))) : [0, ...rows.map((r) => packedValue(r[k], k))],
  )
  return [2, keys, rows.length, ...columns, texts.join(''), code(texts.map((t) => t.length))]
}
// The same table as the core writes it: the texts JSON escapes moved to a
// second string, with their numbers after it.
const needsEscape = (t: string) => /[^\x20-\x7e]|["\\]/.test(t)
function splitTable(packed: unknown[]) {
  const width = (packed[1] as string[]).length
  const lengths: number[] = []
  const codeString = packed[4 + width] as string
  const w = DIGITS.indexOf(codeString[0])
  for (let p = 1; p < codeString.length; p += w) {
    let x = 0
    for (let d = 0; d < w; d++) x = x * 64 + DIGITS.indexOf(codeString[p + d])
    lengths.push(x)
  }
  let all = packed[3 + width] as string
  let plain = ''
  let escaped = ''
  const moved: number[] = []
  lengths.forEach((length, i) => {
    const t = all.slice(0, length)
    all = all.slice(length)
    if (needsEscape(t)) {
      escaped += t
      moved.push(i + 1)
    } else plain += t
  })
  return [...packed.slice(0, 3 + width), plain, codeString, escaped, code(moved)]
}
const TRANSACTION_KEYS = [
  'id',
  'account_id',
  'transaction_type',
  'amount',
  'date',
  'description',
  'category_id',
  'payee',
  'notes',
  'status',
  'is_split',
  'parent_transaction_id',
  'recurring_id',
  'transfer_account_id',
  'transfer_pair_id',
  'imported_id',
  'created_at',
  'updated_at',
  'row_version',
]
const TRANSACTION_TEXTS = TRANSACTION_KEYS.filter((k) => k !== 'is_split' && k !== 'row_version')
function transaction(i: number, overrides: Record<string, unknown> = {}): Record<string, unknown> {
  const t: Record<string, unknown> = {
    id: `t-${i}`,
    account_id: 'acc-1',
    transaction_type: i % 2 ? 'income' : 'expense',
    amount: `${i}.10`,
    date: '2024-03-05',
    description: `Shop ${i}`,
    category_id: i % 3 ? 'food' : null,
    payee: null,
    notes: null,
    status: 'cleared',
    is_split: i % 4 === 0,
    parent_transaction_id: null,
    recurring_id: null,
    transfer_account_id: null,
    transfer_pair_id: null,
    imported_id: null,
    created_at: '2024-03-05T14:07:09.250Z',
    updated_at: '2024-03-05T14:07:09.250Z',
    row_version: i + 1,
  }
  return { ...t, ...overrides }
}
// JSON as the core writes the packed text: every character outside ASCII
// escaped, lone surrogates included.
const asCore = (v: unknown) =>
  JSON.stringify(v).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))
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

  it('reads tables whose escaped texts come from a second string', () => {
    const tricky = ['Café', '\u2028', '\ud800', '😀 "q" \\', 'tab\there', '']
    const plain = tricky.map((t, i) =>
      transaction(i, { description: t, payee: i % 2 ? t : 'plain', notes: tricky[(i + 1) % tricky.length] }),
    )
    const cases: [string, Record<string, unknown>[], string[]][] = [
      ['the listing, declared order', plain, TRANSACTION_TEXTS],
      [
        'the listing, sorted keys',
        plain.map((r) =>
          Object.fromEntries(
            Object.keys(r)
              .sort()
              .map((k) => [k, r[k]]),
          ),
        ),
        TRANSACTION_TEXTS,
      ],
      [
        'the listing with a number column as texts',
        plain.map((r) => ({ ...r, row_version: String(r.row_version) })),
        [...TRANSACTION_TEXTS, 'row_version'],
      ],
      ['other keys', tricky.map((t, i) => ({ name: t, n: i, note: i % 2 ? null : 'x"y' })), ['name', 'note']],
      [
        'nothing escaped',
        [
          { a: 'x', b: 1 },
          { a: 'y', b: null },
        ],
        ['a'],
      ],
    ]
    for (const [name, rows, textKeys] of cases) {
      const packed = splitTable(table(Object.keys(rows[0]), rows, textKeys))
      const width = Object.keys(rows[0]).length
      expect(needsEscape(packed[3 + width] as string), name).toBe(false)
      const got = read(packed) as object[]
      same(got, rows)
    }
  })

  it('reads a long listing of many texts alike on the quick and the general road', () => {
    const plain = Array.from({ length: 5000 }, (_, i) =>
      transaction(i, { payee: i % 7 ? `Payee ${i % 50}` : 'Zürich' }),
    )
    const packed = splitTable(table(TRANSACTION_KEYS, plain, TRANSACTION_TEXTS))
    // Codes three digits wide: more than 4,095 texts.
    expect((packed[3] as string)[0]).toBe('3')
    same(read(packed), plain)
    const renamed = plain.map(({ id, ...rest }) => ({ key: id, ...rest }))
    same(read(splitTable(table(Object.keys(renamed[0]), renamed, ['key', ...TRANSACTION_TEXTS.slice(1)]))), renamed)
  })

  it('reads row tables, plain lists and objects as they stand', () => {
    const cases: [unknown, unknown][] = [
      [[0], []],
      [
        [0, 1, 'é', null, [0, [0]]],
        [1, 'é', null, [[]]],
      ],
      [
        [1, ['a', 'b'], 1, 'x', 2, null],
        [
          { a: 1, b: 'x' },
          { a: 2, b: null },
        ],
      ],
      [
        { status: 'ok', value: [1, ['n'], '1.10', '2.20'] },
        { status: 'ok', value: [{ n: '1.10' }, { n: '2.20' }] },
      ],
      [JSON.parse('{"__proto__":[0,1]}'), JSON.parse('{"__proto__":[1]}')],
      ['\u2028 \ud83d', '\u2028 \ud83d'],
      [12.5, 12.5],
      [null, null],
    ]
    for (const [packed, plain] of cases) same(read(packed), plain)
  })
})
