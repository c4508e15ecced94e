// The arguments of the boundary's own operations (people, devices, leases,
// news, maintenance). Their handlers read their arguments themselves, so
// the core's tables do not describe them; the command table (commands.ts,
// made from those tables) takes them from here.
import type * as T from './types'

type None = Record<string, never>
type Hold = { kind: T.HoldKind; recordId: string }

export interface OwnArgs {
  list_users: None
  create_user: Record<string, unknown>
  set_user_grants: { userId: string; grants: unknown; isOwner: boolean | null }
  set_user_active: { userId: string; isActive: boolean }
  change_user_password: { userId: string; newPassword: string }
  delete_user: { userId: string }
  change_own_password: { currentPassword: string; newPassword: string }
  list_devices: None
  revoke_device: { deviceId: string }
  lease_acquire: Hold
  lease_renew: Hold
  lease_release: Hold
  lease_holders: { kind: T.HoldKind }
  news_catch_up: { mark: T.Mark | null }
  maintenance_close: None
  maintenance_reopen: None
  maintenance_status: None
}
