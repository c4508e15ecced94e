// The sidebar's entries, in order: the routes that carry a title (see
// router.ts).
import { routes } from './router'

export interface NavEntry {
  name: string
  path: string
  icon: string
}

export const navigation: NavEntry[] = routes
  .filter((r) => r.meta?.title)
  .map((r) => ({ name: r.meta!.title!, path: r.path, icon: r.meta!.icon ?? '' }))
