// What the About screen says of the program.

export const APP_VERSION = '1.1.0'

export const SOURCE_URL = 'https://github.com/vornkettle/vornkettle'

// The password lock keeps no data encrypted (the budget file and its
// backups are plain), so the list claims no encryption.
export const ABOUT_FEATURES = [
  'Calendar-based transaction view',
  'Multiple account management',
  'Budget tracking & alerts',
  'Recurring transaction detection',
  'Savings goals & progress tracking',
  'Smart auto-categorization',
  'CSV/Excel import & export',
  'PDF & CSV report export',
  'Net worth tracking & history',
  'SimpleFIN bank sync',
] as const
