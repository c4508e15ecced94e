// The interface's records against the core's field tables: every field of
// a table appears in the record of the same name (under its wire name or
// one of its aliases), and the record has no key the core does not read or
// write.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import { fields } from './fields'

const MODELS = path.resolve(__dirname, '../../../src/models')

interface Table {
  names: string[]
  aliases: Record<string, string[]>
}

function coreTables(): Record<string, Table> {
  const tables: Record<string, Table> = {}
  for (const file of readdirSync(MODELS).filter((f) => f.endsWith('.cpp'))) {
    const text = readFileSync(path.join(MODELS, file), 'utf8')
    for (const m of text.matchAll(/FieldTable<R> s\("(\w+)", \{([\s\S]*?)\}\);/g)) {
      const table: Table = { names: [], aliases: {} }
      // A plain field or a key of an update that can clear its field.
      for (const f of m[2].matchAll(/(?:field|update_key)\("([a-z_0-9]+)"[^\n]*/g)) {
        table.names.push(f[1])
        table.aliases[f[1]] = [...f[0].matchAll(/\.alias\("([a-z_0-9]+)"\)/g)].map((a) => a[1])
      }
      tables[m[1]] = table
    }
  }
  return tables
}

const tables = coreTables()

describe('records mirror the core field tables', () => {
  it('has a record for every table and a table for every record', () => {
    expect(Object.keys(fields).sort()).toEqual(Object.keys(tables).sort())
  })

  it.each(Object.keys(tables).sort())('%s', (name) => {
    const ours = new Set<string>((fields as Record<string, readonly string[]>)[name] ?? [])
    const table = tables[name]
    const missing = table.names.filter((f) => !ours.has(f) && !table.aliases[f].some((a) => ours.has(a)))
    const wire = new Set(table.names.flatMap((f) => [f, ...table.aliases[f]]))
    const unknown = [...ours].filter((k) => !wire.has(k))
    expect({ missing, unknown }).toEqual({ missing: [], unknown: [] })
  })
})
