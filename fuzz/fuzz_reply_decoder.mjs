// The page's reading of packed replies (src/desktop/reply_decoder.js),
// fuzzed in Node with the options and output lines of a libFuzzer target,
// so that scripts/fuzz runs it like the others:
//
//   node fuzz/fuzz_reply_decoder.mjs [-max_total_time=S] [-max_len=N]
//        [-timeout=S] [-seed=N] [-artifact_prefix=P] [-runs=N] CORPUS_DIR...
//
// Each corpus file is a reply value as the core answered it (JSON). A file
// named *.pair.json holds {"value": v, "packed": t}, t being the packed text
// the core writes for v: it is read first and must give v. Then, for as long
// as the run lasts, a value is taken from the corpus and changed at random
// (texts outside ASCII, lone surrogates, quotes and backslashes, keys such as
// "__proto__", records of other keys or order, nested lists and tables, null
// where a text stood), packed in one of the forms the core may write (rows,
// columns, code strings of any width, escaped texts in a second string or
// not), written as the core writes (ASCII, everything else escaped), read
// back and unpacked. The result must equal the value as JSON reads it: the
// same keys in the same order, the same prototypes. A difference or a throw
// writes the value and its packed text to P + "crash-<hash>" and exits 1.
import { createHash } from 'node:crypto'
import { isDeepStrictEqual } from 'node:util'
import { readdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'

const here = path.dirname(new URL(import.meta.url).pathname)
const source = readFileSync(path.join(here, '../src/desktop/reply_decoder.js'), 'utf8')
// eslint-disable-next-line no-eval
const unpack = (0, eval)(`(${source}\n)`)

const options = { max_total_time: 60, max_len: 1 << 20, timeout: 10, seed: Date.now() % 2 ** 31, artifact_prefix: './', runs: -1 }
const corpora = []
for (const arg of process.argv.slice(2)) {
  const m = /^-(\w+)=(.*)$/.exec(arg)
  if (m) {
    if (m[1] in options) options[m[1]] = m[1] === 'artifact_prefix' ? m[2] : Number(m[2])
  } else if (!arg.startsWith('-')) corpora.push(arg)
}

// A small generator of its own, so that a seed repeats a run.
let state = options.seed >>> 0 || 1
const next = () => {
  state ^= state << 13
  state >>>= 0
  state ^= state >>> 17
  state ^= state << 5
  state >>>= 0
  return state
}
const below = (n) => next() % n
const chance = (n) => below(n) === 0
const pick = (list) => list[below(list.length)]

// ---- packing, as the core may write it ----

const DIGITS = '0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnop'
function code(numbers) {
  let width = 1
  while (numbers.some((n) => n >= 64 ** width)) width++
  if (chance(8)) width += 1 + below(2)
  let out = DIGITS[width]
  for (const n of numbers) for (let d = width - 1; d >= 0; d--) out += DIGITS[Math.floor(n / 64 ** d) % 64]
  return out
}
const isRecord = (v) => typeof v === 'object' && v !== null && !Array.isArray(v)
const needsEscape = (t) => /[^\x20-\x7e]|["\\]/.test(t)

function pack(v) {
  if (Array.isArray(v)) {
    const keys = v.length >= 2 && v.every(isRecord) ? Object.keys(v[0]) : null
    const alike = keys && keys.length > 0 && v.every((r) => { const k = Object.keys(r); return k.length === keys.length && k.every((x, i) => x === keys[i]) })
    if (!alike || chance(10)) return [0, ...v.map(pack)]
    if (chance(2)) return [1, keys, ...v.flatMap((r) => keys.map((k) => pack(r[k])))]
    return columns(keys, v)
  }
  if (isRecord(v)) {
    const out = {}
    for (const k of Object.keys(v)) {
      if (k === '__proto__') Object.defineProperty(out, k, { value: pack(v[k]), writable: true, enumerable: true, configurable: true })
      else out[k] = pack(v[k])
    }
    return out
  }
  return v
}

function columns(keys, rows) {
  const texts = []
  const numbers = new Map()
  const number = (t) => {
    if (t === null) return 0
    let i = numbers.get(t)
    if (i === undefined) numbers.set(t, (i = texts.push(t)))
    return i
  }
  const cols = keys.map((k) => {
    const textual = rows.every((r) => typeof r[k] === 'string' || r[k] === null)
    return textual && !chance(6) ? code(rows.map((r) => number(r[k]))) : [0, ...rows.map((r) => pack(r[k]))]
  })
  const out = [2, keys, rows.length, ...cols]
  const lengths = code(texts.map((t) => t.length))
  const split = chance(2) ? 'escaped' : chance(2) ? 'random' : 'none'
  if (split === 'none') return [...out, texts.join(''), lengths]
  let plain = ''
  let escaped = ''
  const moved = []
  texts.forEach((t, i) => {
    if (split === 'escaped' ? needsEscape(t) : chance(2)) {
      escaped += t
      moved.push(i + 1)
    } else plain += t
  })
  return [...out, plain, lengths, escaped, code(moved)]
}

// JSON as the core writes the packed text: ASCII, lone surrogates escaped.
const asCore = (v) => JSON.stringify(v).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))

// ---- changing values ----

const TEXTS = ['', 'Café', 'Zürich 😀', '\ud800', '\udc00x', '"q"', 'back\\slash', '\u2028\u2029', 'tab\t\n', '\u0000', '\u007f', 'a'.repeat(300), '0', 'null', '__proto__']
const KEYS = ['id', 'name', 'amount', '__proto__', 'constructor', 'toString', 'hasOwnProperty', '0', '1', '10', '-1', 'é', '', 'a b', 'length', 'value', 'status']
function scalar() {
  switch (below(7)) {
    case 0: return null
    case 1: return chance(2)
    case 2: return below(2 ** 31) - 2 ** 30
    case 3: return pick([0.5, -3.25, 1e21, 2 ** 53 + 2, -0.0001])
    default: return pick(TEXTS) + (chance(3) ? String(below(100)) : '')
  }
}
function fresh(depth) {
  if (depth > 3 || chance(2)) return scalar()
  if (chance(2)) return Array.from({ length: below(5) }, () => fresh(depth + 1))
  const keys = Array.from({ length: below(5) }, () => pick(KEYS))
  const n = 2 + below(6)
  return Array.from({ length: n }, () => record(keys, depth))
}
function record(keys, depth) {
  const o = {}
  for (const k of keys) setKey(o, k, chance(3) ? fresh(depth + 1) : scalar())
  return o
}
function setKey(o, k, v) {
  if (k === '__proto__') Object.defineProperty(o, k, { value: v, writable: true, enumerable: true, configurable: true })
  else o[k] = v
}
// The value with one change somewhere inside it.
function mutate(v, depth = 0) {
  if (depth > 12 || chance(6)) {
    if (Array.isArray(v) && v.length && v.every(isRecord) && chance(2)) {
      const copy = v.slice()
      switch (below(4)) {
        case 0: copy.push({ ...pick(copy) }); break
        case 1: copy.splice(below(copy.length), 1); break
        case 2: { const r = pick(copy); const keys = Object.keys(r); if (keys.length) delete r[pick(keys)]; break }
        default: { const r = { ...pick(copy) }; const keys = Object.keys(r).reverse(); copy[below(copy.length)] = Object.fromEntries(keys.map((k) => [k, r[k]])) }
      }
      return copy
    }
    return chance(3) ? fresh(depth) : scalar()
  }
  if (Array.isArray(v)) {
    if (!v.length) return [fresh(depth)]
    const copy = v.slice()
    const i = below(copy.length)
    copy[i] = mutate(copy[i], depth + 1)
    if (isRecord(copy[i])) for (let j = 0; j < copy.length; j++) if (j !== i && isRecord(copy[j]) && chance(2)) copy[j] = { ...copy[j] }
    return copy
  }
  if (isRecord(v)) {
    const keys = Object.keys(v)
    const out = {}
    for (const k of keys) setKey(out, k, v[k])
    if (!keys.length || chance(8)) setKey(out, pick(KEYS), scalar())
    else {
      const k = pick(keys)
      setKey(out, k, mutate(v[k], depth + 1))
    }
    return out
  }
  return typeof v === 'string' && chance(2) ? v + pick(TEXTS) : scalar()
}
// Records of one list made alike again now and then, so that tables form.
function align(v) {
  if (Array.isArray(v)) {
    const out = v.map(align)
    if (out.length >= 2 && out.every(isRecord) && chance(2)) {
      const keys = Object.keys(out[0])
      return out.map((r) => { const o = {}; for (const k of keys) setKey(o, k, k in r && Object.prototype.hasOwnProperty.call(r, k) ? r[k] : null); return o })
    }
    return out
  }
  if (isRecord(v)) {
    const o = {}
    for (const k of Object.keys(v)) setKey(o, k, align(v[k]))
    return o
  }
  return v
}

// ---- the run ----

const started = Date.now()
let runs = 0
let peak = 0
const values = []
function fail(kind, what, value, packedText) {
  const body = JSON.stringify({ value, packed: packedText }) + '\n'
  const file = `${options.artifact_prefix}${kind}-${createHash('sha1').update(body).digest('hex')}`
  writeFileSync(file, body)
  console.log(`==${process.pid}==ERROR: reply decoder fault: ${what}`)
  console.log(`Test unit written to ${file}`)
  console.log(`stat::number_of_executed_units: ${runs}`)
  process.exit(1)
}
function check(value, packedText) {
  const t0 = Date.now()
  const expected = JSON.parse(JSON.stringify(value))
  let got
  try {
    got = unpack(JSON.parse(packedText))
  } catch (e) {
    fail('crash', `${e?.name}: ${e?.message}`, value, packedText)
  }
  if (JSON.stringify(got) !== JSON.stringify(expected) || !isDeepStrictEqual(got, expected))
    fail('crash', 'the unpacked value differs from the reply', value, packedText)
  if ((Date.now() - t0) / 1000 > options.timeout) fail('timeout', 'one reply took too long', value, packedText)
  runs++
}

for (const dir of corpora) {
  let names = []
  try {
    names = readdirSync(dir).sort()
  } catch {
    continue
  }
  for (const name of names) {
    let v
    try {
      v = JSON.parse(readFileSync(path.join(dir, name), 'utf8'))
    } catch {
      continue
    }
    if (name.endsWith('.pair.json')) {
      check(v.value, v.packed)
      values.push(v.value)
    } else {
      values.push(v)
    }
  }
}
if (!values.length) values.push(fresh(0))
console.log(`INFO: Seed: ${options.seed}`)
console.log(`INFO: ${values.length} corpus values`)

const until = started + options.max_total_time * 1000
let lastReport = Date.now()
while (Date.now() < until && (options.runs < 0 || runs < options.runs)) {
  let v = pick(values)
  for (let n = 1 + below(4); n > 0; n--) v = mutate(v)
  v = align(v)
  const text = asCore(pack(v))
  if (text.length > options.max_len) continue
  check(v, text)
  if (chance(64) && values.length < 4096) values.push(v)
  if (Date.now() - lastReport > 10000) {
    lastReport = Date.now()
    peak = Math.max(peak, process.memoryUsage().rss)
    console.log(`#${runs}: corp: ${values.length} exec/s: ${Math.round(runs / ((Date.now() - started) / 1000))}`)
  }
}
peak = Math.max(peak, process.memoryUsage().rss)
console.log(`Done ${runs} runs in ${Math.round((Date.now() - started) / 1000)} second(s)`)
console.log(`stat::number_of_executed_units: ${runs}`)
console.log(`stat::peak_rss_mb: ${Math.round(peak / 2 ** 20)}`)
