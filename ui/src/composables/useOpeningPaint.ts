// Paint timing of the Transactions listing. When the list loaded on opening
// arrives, only the rows a window can show (a row is at least 60 px high) are
// drawn in the first frame, and the rest of the page right after it is
// painted: that frame lays out a fraction of them. Later changes draw the
// whole page at once, so the page's height and scroll position and the
// pager's place never change for a frame.
import { computed, ref, watch, type Ref } from 'vue'
import type { Transaction } from '../api/types'
import { afterPaint } from '../lib/paint'

export function useOpeningPaint(
  listing: () => readonly Transaction[],
  pageRows: Readonly<Ref<readonly Transaction[]>>,
): Readonly<Ref<readonly Transaction[]>> {
  const drawLimit = ref(Infinity)
  const drawnRows = computed(() =>
    pageRows.value.length > drawLimit.value ? pageRows.value.slice(0, drawLimit.value) : pageRows.value,
  )
  let opening = true

  watch(listing, () => {
    if (!opening) return
    opening = false
    drawLimit.value = Math.ceil(window.innerHeight / 60)
    void afterPaint().then(() => (drawLimit.value = Infinity))
  })

  return drawnRows
}
