// A local HTTPS stand-in for the bank-data bridge, on 127.0.0.1 only. The
// test build sends the bridge's host name there (VK_TEST_HTTP_CONNECT_TO)
// and trusts this stub's own certificate (VK_TEST_HTTP_CA_FILE), so the
// program's certificate checks stay on and nothing leaves the machine.
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import https from 'node:https'
import path from 'node:path'

export const BRIDGE_HOST = 'beta-bridge.simplefin.org'

// `answer(request)` returns {status, body} for each request.
export async function startBridgeStub(folder, answer) {
  const key = path.join(folder, 'bridge-key.pem')
  const cert = path.join(folder, 'bridge-cert.pem')
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-keyout',
      key,
      '-out',
      cert,
      '-days',
      '1',
      '-subj',
      `/CN=${BRIDGE_HOST}`,
      '-addext',
      `subjectAltName=DNS:${BRIDGE_HOST}`,
    ],
    { stdio: 'ignore' },
  )
  const requests = []
  const server = https.createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    const seen = { method: req.method, url: req.url, headers: req.headers }
    requests.push(seen)
    const { status, body } = answer(seen)
    res.writeHead(status, { 'Content-Type': 'application/json' })
    res.end(JSON.stringify(body))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return {
    requests,
    env: { VK_TEST_HTTP_CONNECT_TO: `${BRIDGE_HOST}:443:127.0.0.1:${port}`, VK_TEST_HTTP_CA_FILE: cert },
    close: () => new Promise((resolve) => server.close(resolve)),
  }
}
