// Typed wrappers of the structure area: categories and the user's rules.
import * as client from '../lib/api'
import type { Category, CreateCategoryRequest, UserCategoryRule } from './types'

export const getCategories = client.getCategories as () => Promise<Category[]>
export const createCategory = client.createCategory as (request: CreateCategoryRequest) => Promise<Category>
export const getUserCategoryRules = client.getUserCategoryRules as () => Promise<UserCategoryRule[]>
export const deleteUserCategoryRule = client.deleteUserCategoryRule as (ruleId: string) => Promise<unknown>

import type { UpdateCategoryRequest } from './types'

export const updateCategory = client.updateCategory as (request: UpdateCategoryRequest, expected?: number | null) => Promise<Category>
export const deleteCategory = client.deleteCategory as (id: string) => Promise<unknown>
