// Exact decimal arithmetic for the figures screens add up and compare:
// 20 significant digits, ties rounded away from zero. A clone keeps these
// settings from leaking into other users of decimal.js.
import DecimalBase from 'decimal.js'

export const Decimal = DecimalBase.clone({ precision: 20, rounding: DecimalBase.ROUND_HALF_UP })
export type Decimal = InstanceType<typeof Decimal>

// Empty, absent and unreadable values are 0; reading never fails.
export function parseMoney(value: string | number | null | undefined | Decimal): Decimal {
  if (value === null || value === undefined || value === '') return new Decimal(0)
  try {
    const d = new Decimal(typeof value === 'string' ? value.trim() : value)
    return d.isFinite() ? d : new Decimal(0)
  } catch {
    return new Decimal(0)
  }
}

export function sumMoney(values: Iterable<string | number | null | undefined | Decimal>): Decimal {
  let total = new Decimal(0)
  for (const v of values) total = total.plus(parseMoney(v))
  return total
}

export function percentOf(part: string | number | Decimal, whole: string | number | Decimal): Decimal {
  const w = parseMoney(whole)
  if (w.isZero()) return new Decimal(0)
  return parseMoney(part).div(w).times(100)
}

export function moneyToNumber(value: Decimal): number {
  return value.toNumber()
}

// Two decimals, half up: the form in which the screens send amounts they
// compute themselves.
export function toCents(value: Decimal): string {
  return value.toDecimalPlaces(2, Decimal.ROUND_HALF_UP).toFixed(2)
}

const formatters = new Map<string, Intl.NumberFormat>()
const supported = (Intl as unknown as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf
const known = new Set(supported ? supported('currency') : [])

function formatter(currency: string): Intl.NumberFormat {
  let f = formatters.get(currency)
  if (!f) {
    // Any three letters pass as a code; only the platform's list is known.
    f =
      known.size === 0 || known.has(currency)
        ? new Intl.NumberFormat('en-US', { style: 'currency', currency })
        : formatter('USD')
    formatters.set(currency, f)
  }
  return f
}

// en-US currency text ("$1,234.50", "-$3.00"); unreadable amounts show as 0.
export function formatMoney(value: string | number | null | undefined | Decimal, currency = 'USD'): string {
  return formatter(currency || 'USD').format(moneyToNumber(parseMoney(value)))
}

// Amounts of at most two decimals and 13 integer digits, as whole cents.
const CENTS = /^(-?)(\d{1,13})(?:\.(\d{1,2}))?$/
// Past this the next addend (below 2^50 cents) could leave the integers a
// float holds exactly.
const CENTS_LIMIT = 2 ** 52

// An exact running sum of many amounts, equal to sumMoney of them. Amounts
// of at most two decimals (nearly every stored amount) are added as whole
// cents in a plain number, exact within 2^53; any other amount, and the
// cents before they could leave that range, go to a Decimal. decimal.js
// alone takes about 150 ms for 100,000 amounts, the cents about 10 ms.
export class MoneyTotal {
  private cents = 0
  private rest: Decimal | null = null

  add(value: string | number | null | undefined | Decimal): void {
    const m = typeof value === 'string' ? CENTS.exec(value) : null
    if (m === null) {
      this.rest = (this.rest ?? new Decimal(0)).plus(parseMoney(value))
      return
    }
    const frac = m[3] === undefined ? 0 : m[3].length === 1 ? Number(m[3]) * 10 : Number(m[3])
    const c = Number(m[2]) * 100 + frac
    this.cents += m[1] === '-' ? -c : c
    if (Math.abs(this.cents) > CENTS_LIMIT) this.flush()
  }

  addTotal(other: MoneyTotal): void {
    this.cents += other.cents
    if (Math.abs(this.cents) > CENTS_LIMIT) this.flush()
    if (other.rest !== null) this.rest = (this.rest ?? new Decimal(0)).plus(other.rest)
  }

  // The nearest float to the sum: a quotient of two exact floats is
  // rounded once, as the Decimal's conversion would round it.
  toNumber(): number {
    return this.rest === null ? this.cents / 100 : moneyToNumber(this.value())
  }

  value(): Decimal {
    const cents = new Decimal(this.cents).div(100)
    return this.rest === null ? cents : cents.plus(this.rest)
  }

  private flush(): void {
    this.rest = (this.rest ?? new Decimal(0)).plus(new Decimal(this.cents).div(100))
    this.cents = 0
  }
}
