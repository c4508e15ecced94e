import { invokeWindow } from './ipc'

// HTTPS requests made by the program on the page's behalf, limited to the
// hosts the program allows (others are refused before any connection).

export interface HttpRequest {
  method?: string
  url: string
  headers?: Record<string, string>
  body?: string
  timeoutMs?: number
}

export interface HttpResponse {
  status: number
  statusText?: string
  url: string
  headers: [string, string][]
  text(): string
  json<T = unknown>(): T
}

function decodeBase64(data: string): string {
  const binary = atob(data)
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
  return new TextDecoder().decode(bytes)
}

export async function httpFetch(request: HttpRequest): Promise<HttpResponse> {
  const rid = await invokeWindow('plugin:http|fetch', {
    method: request.method ?? 'GET',
    url: request.url,
    headers: Object.entries(request.headers ?? {}),
    body: request.body ?? null,
    timeoutMs: request.timeoutMs ?? 120000,
  })
  const sent = await invokeWindow('plugin:http|fetch_send', { rid })
  const body = await invokeWindow('plugin:http|fetch_read_body', { rid: sent.rid })
  const text = decodeBase64(body.data)
  return {
    status: sent.status,
    statusText: sent.statusText,
    url: sent.url,
    headers: sent.headers.map(([name, value]): [string, string] => [name, value]),
    text: () => text,
    json: <T>() => JSON.parse(text) as T,
  }
}
