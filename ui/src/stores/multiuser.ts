import { defineStore } from 'pinia'
import { ref } from 'vue'
import { disconnectFromHost, hostingStatus, setJoined, stopHosting } from '../lib/api'

export interface Seat {
  person: string
  computer: string
  [field: string]: unknown
}

export interface SavedHostView {
  address: string
  fingerprint_groups: string
  label: string
  last_login: string | null
}

export interface HostingStatus {
  hosting: boolean
  address: string | null
  addresses: string[]
  fingerprint: string | null
  fingerprint_groups: string | null
  pairing: boolean
  connected: boolean
  signed_in_as: string | null
  connected_to: string | null
  saved_host: SavedHostView | null
  lost: boolean
  lost_reason: string | null
  connected_people: Seat[]
}

// The status of a computer that neither hosts nor is joined.
export function idleStatus(): HostingStatus {
  return {
    hosting: false,
    address: null,
    addresses: [],
    fingerprint: null,
    fingerprint_groups: null,
    pairing: false,
    connected: false,
    signed_in_as: null,
    connected_to: null,
    saved_host: null,
    lost: false,
    lost_reason: null,
    connected_people: [],
  }
}

// The sharing state as the shell needs it: the status and the actions of its
// banners.
export const useMultiuserStore = defineStore('multiuser', () => {
  const status = ref<HostingStatus>(idleStatus())

  function accept(next: HostingStatus): HostingStatus {
    status.value = next
    setJoined(next.connected)
    return next
  }

  async function refreshStatus(): Promise<HostingStatus> {
    return accept((await hostingStatus()) as HostingStatus)
  }

  async function disconnect(): Promise<HostingStatus> {
    const next = (await disconnectFromHost()) as HostingStatus
    setJoined(false)
    status.value = next
    return next
  }

  async function stopHosting(): Promise<HostingStatus> {
    const next = (await stopHosting()) as HostingStatus
    status.value = next
    return next
  }

  return { status, refreshStatus, disconnect, stopHosting }
})
