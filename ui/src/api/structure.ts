// Typed wrappers of the structure area: categories and the user's rules.
export {
  getCategories,
  createCategory,
  updateCategory,
  deleteCategory,
  getUserCategoryRules,
  deleteUserCategoryRule,
} from '../lib/api'
