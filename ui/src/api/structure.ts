// Typed wrappers of the structure area: categories and the user's rules.
export { getCategories, createCategory, getUserCategoryRules, deleteUserCategoryRule } from '../lib/api'
