// The page side of the bridge: a Promise-returning invoke and the callback
// registry through which events are delivered, frozen so page code cannot
// replace it. One bare expression, a function of `unpack`, the reading of
// packed replies (reply_decoder.js): the program puts this text into the
// page as it stands and calls it with that reader, before any page script
// runs.
// eslint-disable-next-line @typescript-eslint/no-unused-expressions -- the program calls it
(unpack) => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vk;
  if (!handler) return;
  const callbacks = new Map();
  let next = 1;
  const parse = JSON.parse;
  // A large reply's text comes apart from its reply, as a string the page's
  // extension hands over (page_extension.cpp); the reply says only
  // {"ok": true, "shared": id}. Whichever of the two comes first waits for
  // the other here.
  const arrived = new Map();
  const waiting = new Map();
  const mark = performance.mark.bind(performance);
  function arrive(id, text) {
    const resume = waiting.get(id);
    if (resume) {
      waiting.delete(id);
      resume(text);
    } else arrived.set(id, text);
  }
  function body(id) {
    const text = arrived.get(id);
    if (text !== undefined) {
      arrived.delete(id);
      return Promise.resolve(text);
    }
    return new Promise((resolve) => waiting.set(id, resolve));
  }
  function settle(reply) {
    if (reply.ok) return 'packed' in reply ? unpack(reply.packed) : reply.value;
    throw reply.error;
  }
  // The stages of a shared reply are marked, so they can be timed from the page.
  function readShared(text) {
    mark('vk-reply-arrived', { detail: text.length });
    const reply = parse(text);
    mark('vk-reply-parsed');
    const value = settle(reply);
    mark('vk-reply-unpacked');
    return value;
  }
  function invoke(cmd, args) {
    const message = JSON.stringify({ cmd, args: args === undefined ? {} : args });
    return handler.postMessage(message).then((text) => {
      const reply = parse(typeof text === 'string' ? text : text.join(''));
      if (reply.ok && typeof reply.shared === 'number') return body(reply.shared).then(readShared);
      return settle(reply);
    });
  }
  function transformCallback(fn) { const id = next++; callbacks.set(id, fn); return id; }
  function unregisterCallback(id) { callbacks.delete(id); }
  function deliver(id, event) { const fn = callbacks.get(id); if (fn) fn(event); }
  Object.defineProperty(window, '__VK_IPC__', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, deliver, arrive }),
    writable: false, configurable: false,
  });
}
