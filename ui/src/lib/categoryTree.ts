// How the Categories screen arranges one type of category.
import type { Category, CategoryType } from '../api/types'

export const PALETTE = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#eab308',
  '#84cc16',
  '#22c55e',
  '#14b8a6',
  '#06b6d4',
  '#3b82f6',
  '#6366f1',
  '#8b5cf6',
  '#a855f7',
  '#d946ef',
  '#ec4899',
  '#f43f5e',
  '#6b7280',
]

// What a person calls each colour of the palette, in its order; a screen
// reader says this rather than the code. A colour picked freely is only a
// "Custom colour".
const PALETTE_NAMES = [
  'Red',
  'Orange',
  'Amber',
  'Yellow',
  'Lime',
  'Green',
  'Teal',
  'Cyan',
  'Blue',
  'Indigo',
  'Violet',
  'Purple',
  'Fuchsia',
  'Pink',
  'Rose',
  'Gray',
]

export function colourName(colour: string): string {
  const i = PALETTE.indexOf(colour.toLowerCase())
  return i < 0 ? 'Custom colour' : PALETTE_NAMES[i]
}

const collator = new Intl.Collator()

// Active categories of one type, built-in first, then by name.
export function shownCategories(list: readonly Category[], type: CategoryType): Category[] {
  return list
    .filter((c) => c.category_type === type && c.is_active)
    .sort((a, b) => Number(b.is_system) - Number(a.is_system) || collator.compare(a.name, b.name))
}

export interface CategoryNode {
  category: Category
  children: Category[]
}

// Top-level cards with their subcategories. A category whose parent is not
// a top-level one of this list is shown nowhere.
export function categoryTree(shown: readonly Category[]): CategoryNode[] {
  const top = shown.filter((c) => !c.parent_id)
  return top.map((category) => ({ category, children: shown.filter((c) => c.parent_id === category.id) }))
}

export function parentChoices(shown: readonly Category[], editingId?: string): Category[] {
  return shown.filter((c) => !c.parent_id && c.id !== editingId)
}

// What deleting really does: the category is retired, and the transactions
// that carry it keep it until someone changes them.
export function deleteMessage(name: string): string {
  return `Are you sure you want to delete '${name}'? Transactions using this category keep it until you change them; it will no longer be offered for new ones.`
}
