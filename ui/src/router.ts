import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'

// Each screen is loaded the first time it is visited. There is no catch-all
// route: an unknown path shows the shell with an empty main area.
export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'dashboard', component: () => import('./views/DashboardView.vue') },
  { path: '/calendar', name: 'calendar', component: () => import('./views/BillCalendarView.vue') },
  { path: '/transactions', name: 'transactions', component: () => import('./views/TransactionsView.vue') },
  { path: '/accounts', name: 'accounts', component: () => import('./views/AccountsView.vue') },
  { path: '/budgets', name: 'budgets', component: () => import('./views/BudgetsView.vue') },
  { path: '/categories', name: 'categories', component: () => import('./views/CategoriesView.vue') },
  { path: '/payees', name: 'payees', component: () => import('./views/PayeesView.vue') },
  { path: '/goals', name: 'goals', component: () => import('./views/GoalsView.vue') },
  { path: '/recurring', name: 'recurring', component: () => import('./views/RecurringView.vue') },
  { path: '/reports', name: 'reports', component: () => import('./views/ReportsView.vue') },
  { path: '/import', name: 'import', component: () => import('./views/ImportView.vue') },
  { path: '/sharing', name: 'sharing', component: () => import('./views/SharingView.vue') },
  { path: '/people', name: 'people', component: () => import('./views/PeopleView.vue') },
  { path: '/settings', name: 'settings', component: () => import('./views/SettingsView.vue') },
  { path: '/about', name: 'about', component: () => import('./views/AboutView.vue') },
]

export function makeRouter() {
  return createRouter({ history: createWebHistory(), routes })
}
