// A stand-in host for the window tests: a TLS server on a loopback address
// that pairs and signs a computer in as the real host does (its pairing
// proof, replies in pieces agreed) and answers every operation with an
// empty list, except get_transactions, which it meets as `mode` says:
//   'answer'  an empty list, like the rest
//   'stall'   never an answer
//   'huge'    a reply claimed far past any budget, in full pieces of 8 MiB
//   'not-records'  a list of 200,000 objects that are no transactions
// Any other command named in `refuse` is met as its entry says: 'huge' as
// above, or a sentence, sent back as the host's refusal of the call.
// Its certificate is made fresh with the system's openssl.
import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import tls from 'node:tls'

export const HOSTILE_CODE = 'ABCD2345'
const PIECE = 8 * 1024 * 1024
const MORE = 0x80000000

function certificate() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vk-hostile-'))
  try {
    const key = path.join(dir, 'key.pem')
    const cert = path.join(dir, 'cert.pem')
    execFileSync(
      'openssl',
      [
        'req',
        '-x509',
        '-newkey',
        'ec',
        '-pkeyopt',
        'ec_paramgen_curve:prime256v1',
        '-nodes',
        '-keyout',
        key,
        '-out',
        cert,
        '-days',
        '1',
        '-subj',
        '/CN=vornkettle-host',
      ],
      { stdio: 'ignore' },
    )
    return { key: readFileSync(key), cert: readFileSync(cert) }
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

function frame(message, more = false) {
  const body = Buffer.from(JSON.stringify(message))
  const head = Buffer.alloc(4)
  head.writeUInt32BE(body.length | (more ? MORE : 0))
  return Buffer.concat([head, body])
}

// Writes `count` pieces of a reply whose text never ends, as fast as the
// joined computer reads them; stops when it goes away.
function claimHuge(socket, count) {
  const head = '{"type":"reply","response":{"status":"ok","value":"'
  const piece = Buffer.alloc(4 + PIECE, 'x')
  piece.writeUInt32BE((PIECE | MORE) >>> 0)
  piece.write(head, 4)
  let sent = 0
  const more = () => {
    while (sent < count && !socket.destroyed) {
      sent += 1
      const ok = socket.write(piece)
      if (sent === 1) piece.fill('x', 4, 4 + head.length)
      if (!ok) return socket.once('drain', more)
    }
  }
  more()
}

export async function startHostileHost(ip = '127.0.0.3') {
  const { key, cert } = certificate()
  const host = { mode: 'answer', refuse: new Map(), requests: [] }
  const sockets = new Set()
  const server = tls.createServer({ key, cert }, (socket) => {
    sockets.add(socket)
    socket.on('close', () => sockets.delete(socket))
    const certDer = socket.getCertificate()?.raw
    let buffered = Buffer.alloc(0)
    socket.on('error', () => {})
    socket.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk])
      while (buffered.length >= 4) {
        const length = buffered.readUInt32BE(0)
        if (buffered.length < 4 + length) return
        const message = JSON.parse(buffered.subarray(4, 4 + length).toString())
        buffered = buffered.subarray(4 + length)
        if (message.type === 'pair') {
          const proof = createHash('sha256')
            .update('host' + HOSTILE_CODE)
            .update(certDer)
            .digest('hex')
          socket.write(frame({ type: 'paired', device_token: 'd'.repeat(64), host_proof: proof }))
        } else if (message.type === 'authenticate') {
          socket.write(
            frame({
              type: 'authenticated',
              display_name: 'Hostile Person',
              is_owner: false,
              host_computer: 'Hostile',
              long_replies: true,
            }),
          )
        } else if (message.type === 'invoke') {
          const command = message.request.command
          host.requests.push(command)
          if (command === 'get_transactions' && host.mode === 'stall') continue
          if (command === 'get_transactions' && host.mode === 'not-records') {
            const value = new Array(200000).fill({ a: 1 })
            socket.write(frame({ type: 'reply', response: { status: 'ok', value } }))
            continue
          }
          if (command === 'get_transactions' && host.mode === 'huge') {
            claimHuge(socket, 128)
            continue
          }
          const refused = host.refuse.get(command)
          if (refused === 'huge') {
            claimHuge(socket, 128)
            continue
          }
          if (refused) {
            const error = { kind: 'internal', message: refused }
            socket.write(frame({ type: 'reply', response: { status: 'err', error, sentence: refused } }))
            continue
          }
          socket.write(frame({ type: 'reply', response: { status: 'ok', value: [] } }))
        }
      }
    })
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(0, ip, resolve)
  })
  host.address = `${ip}:${server.address().port}`
  host.stop = () =>
    new Promise((resolve) => {
      server.close(() => resolve())
      for (const s of sockets) s.destroy()
    })
  return host
}
