import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import * as api from '../api/structure'
import type { Category, CreateCategoryRequest } from '../api/types'
import { byId, readInto, track } from './common'

export const useCategoriesStore = defineStore('categories', () => {
  const categories = shallowRef<Category[]>([])
  const loading = ref(false)
  const error = ref<string | null>(null)
  // Why the last listing could not be loaded (see readInto).
  const loadError = ref<string | null>(null)

  const incomeCategories = computed(() => categories.value.filter((c) => c.category_type === 'income' && c.is_active))
  const expenseCategories = computed(() => categories.value.filter((c) => c.category_type === 'expense' && c.is_active))
  const categoriesById = computed(() => byId(categories.value))

  async function fetchCategories(): Promise<void> {
    await readInto(categories, loadError, () => track(loading, error, api.getCategories))
  }

  async function createCategory(request: CreateCategoryRequest): Promise<Category> {
    const created = await track(loading, error, () => api.createCategory(request))
    categories.value = [...categories.value, created]
    return created
  }

  function getCategoryById(id: string): Category | undefined {
    return categoriesById.value[id]
  }

  return {
    categories,
    loading,
    error,
    loadError,
    incomeCategories,
    expenseCategories,
    categoriesById,
    fetchCategories,
    createCategory,
    getCategoryById,
  }
})
