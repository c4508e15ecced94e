// The window's reading of a packed reply (desktop/bridge.h): one expression
// whose value is `unpack`, turning the packed form back into the value the
// core replied. The program puts this text into the page's bridge as it
// stands, and the interface's tests read the same file.
//
// The transaction listing's records are each made in one object literal,
// reading each number from its code string in place: made key by key they
// took 135–215 ms for 100,000 records against 105–120 ms. Lists are grown
// rather than made at their length, since a list made at a length of 100,000
// or more is kept sparse. Making each text only when a record first needs it
// measured slower (265 ms against 222 ms for slicing them all first).
(() => {
  const isArray = Array.isArray;
  const keysOf = Object.keys;
  const define = Object.defineProperty;
  const put = (object, key, value) => {
    if (key === '__proto__') define(object, key, { value, writable: true, enumerable: true, configurable: true });
    else object[key] = value;
  };
  const nested = (field) => (typeof field === 'object' && field !== null ? unpack(field) : field);
  // Rows of values, record after record.
  function rows(v) {
    const keys = v[1];
    const n = keys.length;
    const out = new Array((v.length - 2) / n);
    for (let i = 2, r = 0; i < v.length; r++) {
      const record = {};
      for (let k = 0; k < n; k++) put(record, keys[k], nested(v[i++]));
      out[r] = record;
    }
    return out;
  }
  // A code string's numbers: a width digit, then that many digits for each
  // number, most significant first; digits are 64 characters in two runs.
  const digit = (c) => (c < 92 ? c - 48 : c - 49);
  function codes(s, into) {
    const width = digit(s.charCodeAt(0));
    const count = (s.length - 1) / width;
    for (let i = 0, p = 1; i < count; i++) {
      let x = 0;
      for (let d = 0; d < width; d++) x = x * 64 + digit(s.charCodeAt(p++));
      into[i] = x;
    }
    return count;
  }
  // Columns: each either a list of values as they stand or a code string
  // of numbers into the table's texts (0 for null). The texts are sliced by
  // their lengths, in order, each from the second string when its number is
  // listed with it, else from the first.
  function columns(v) {
    const keys = v[1];
    const width = keys.length;
    const n = v[2];
    const all = v[3 + width];
    const lengthCodes = v[4 + width];
    const lengths = new Int32Array((lengthCodes.length - 1) / digit(lengthCodes.charCodeAt(0)));
    const count = codes(lengthCodes, lengths);
    const escaped = v.length > 5 + width ? v[5 + width] : '';
    const movedCodes = v.length > 6 + width ? v[6 + width] : '1';
    const moved = new Int32Array((movedCodes.length - 1) / digit(movedCodes.charCodeAt(0)));
    const movedCount = codes(movedCodes, moved);
    const texts = [null];
    for (let i = 0, at = 0, from = 0, m = 0, next = movedCount > 0 ? moved[0] : -1; i < count; i++) {
      if (i + 1 === next) {
        texts.push(escaped.slice(from, (from += lengths[i])));
        next = ++m < movedCount ? moved[m] : -1;
      } else {
        texts.push(all.slice(at, (at += lengths[i])));
      }
    }
    // Lists are grown rather than made at their length: the engine keeps a
    // list made with a length of 100,000 or more as a sparse one.
    const values = [];
    const textual = [];
    for (let k = 0; k < width; k++) {
      const c = v[3 + k];
      textual.push(typeof c === 'string');
      if (typeof c === 'string') {
        values.push(c);
      } else {
        const column = [];
        for (let r = 0; r < n; r++) column.push(nested(c[r + 1]));
        values.push(column);
      }
    }
    const shape = shapes.get(keys.join(','));
    if (shape && shape.textual === textual.map(Number).join('')) return shape.make(texts, values, n);
    return records(keys, values, textual, texts, n);
  }
  // The number at place `r` of a code string whose digits are `w` wide.
  const codeAt = (s, w, r) => {
    let p = 1 + r * w;
    let x = digit(s.charCodeAt(p));
    for (let d = 1; d < w; d++) x = x * 64 + digit(s.charCodeAt(++p));
    return x;
  };
  const widthOf = (c) => (typeof c === 'string' ? digit(c.charCodeAt(0)) : 0);
  // The transaction listing, the largest table there is, in the two key
  // orders it is written in. Each record is made as one object literal:
  // the engine gives such an object room for all its keys at once, where
  // one made key by key is moved to larger storage as it grows. A table of
  // other keys, or of these with other columns as texts, takes the general
  // road below. The shapes are made from the transaction's field table and
  // the listing's columns (tools/interface_tables), between the two marks.
  // <made by tools/interface_tables>
  const shapes = new Map([
    [
      'id,account_id,transaction_type,amount,date,description,category_id,payee,notes,status,is_split,' +
        'parent_transaction_id,recurring_id,transfer_account_id,transfer_pair_id,imported_id,created_at,updated_at,row_version',
      {
        textual: '1111111111011111110',
        make(x, c, n) {
          const [c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18] = c;
          const [w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, , w11, w12, w13, w14, w15, w16, w17] = c.map(widthOf);
          const out = [];
          for (let r = 0; r < n; r++) {
            out.push({
              id: x[codeAt(c0, w0, r)],
              account_id: x[codeAt(c1, w1, r)],
              transaction_type: x[codeAt(c2, w2, r)],
              amount: x[codeAt(c3, w3, r)],
              date: x[codeAt(c4, w4, r)],
              description: x[codeAt(c5, w5, r)],
              category_id: x[codeAt(c6, w6, r)],
              payee: x[codeAt(c7, w7, r)],
              notes: x[codeAt(c8, w8, r)],
              status: x[codeAt(c9, w9, r)],
              is_split: c10[r],
              parent_transaction_id: x[codeAt(c11, w11, r)],
              recurring_id: x[codeAt(c12, w12, r)],
              transfer_account_id: x[codeAt(c13, w13, r)],
              transfer_pair_id: x[codeAt(c14, w14, r)],
              imported_id: x[codeAt(c15, w15, r)],
              created_at: x[codeAt(c16, w16, r)],
              updated_at: x[codeAt(c17, w17, r)],
              row_version: c18[r],
            });
          }
          return out;
        },
      },
    ],
    [
      'account_id,amount,category_id,created_at,date,description,id,imported_id,is_split,notes,' +
        'parent_transaction_id,payee,recurring_id,row_version,status,transaction_type,transfer_account_id,transfer_pair_id,updated_at',
      {
        textual: '1111111101111011111',
        make(x, c, n) {
          const [c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18] = c;
          const [w0, w1, w2, w3, w4, w5, w6, w7, , w9, w10, w11, w12, , w14, w15, w16, w17, w18] = c.map(widthOf);
          const out = [];
          for (let r = 0; r < n; r++) {
            out.push({
              account_id: x[codeAt(c0, w0, r)],
              amount: x[codeAt(c1, w1, r)],
              category_id: x[codeAt(c2, w2, r)],
              created_at: x[codeAt(c3, w3, r)],
              date: x[codeAt(c4, w4, r)],
              description: x[codeAt(c5, w5, r)],
              id: x[codeAt(c6, w6, r)],
              imported_id: x[codeAt(c7, w7, r)],
              is_split: c8[r],
              notes: x[codeAt(c9, w9, r)],
              parent_transaction_id: x[codeAt(c10, w10, r)],
              payee: x[codeAt(c11, w11, r)],
              recurring_id: x[codeAt(c12, w12, r)],
              row_version: c13[r],
              status: x[codeAt(c14, w14, r)],
              transaction_type: x[codeAt(c15, w15, r)],
              transfer_account_id: x[codeAt(c16, w16, r)],
              transfer_pair_id: x[codeAt(c17, w17, r)],
              updated_at: x[codeAt(c18, w18, r)],
            });
          }
          return out;
        },
      },
    ],
  ]);
  // </made by tools/interface_tables>
  // As a property key, the same string the engine keeps for that name.
  const atom = (key) => {
    const o = {};
    o[key] = 0;
    return keysOf(o)[0];
  };
  // The records of a table from its columns: a text column's numbers into
  // `texts`, any other column's values. Each key has a put of
  // its own: a put that always meets the same key is several times quicker
  // than one that meets every key of the record in turn.
  function records(keys, codeStrings, textual, texts, n) {
    const width = keys.length;
    const values = codeStrings.map((c, k) => {
      if (!textual[k]) return c;
      const numbers = new Int32Array(n);
      codes(c, numbers);
      return numbers;
    });
    const out = [];
    if (width > 24 || keys.includes('__proto__')) {
      for (let r = 0; r < n; r++) {
        const o = {};
        for (let k = 0; k < width; k++) put(o, keys[k], textual[k] ? texts[values[k][r]] : values[k][r]);
        out.push(o);
      }
      return out;
    }
    const [k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23] = keys.map(atom);
    const [t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, t16, t17, t18, t19, t20, t21, t22, t23] = textual;
    const [c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21, c22, c23] = values;
    for (let r = 0; r < n; r++) {
      const o = {};
      if (width > 0) o[k0] = t0 ? texts[c0[r]] : c0[r];
      if (width > 1) o[k1] = t1 ? texts[c1[r]] : c1[r];
      if (width > 2) o[k2] = t2 ? texts[c2[r]] : c2[r];
      if (width > 3) o[k3] = t3 ? texts[c3[r]] : c3[r];
      if (width > 4) o[k4] = t4 ? texts[c4[r]] : c4[r];
      if (width > 5) o[k5] = t5 ? texts[c5[r]] : c5[r];
      if (width > 6) o[k6] = t6 ? texts[c6[r]] : c6[r];
      if (width > 7) o[k7] = t7 ? texts[c7[r]] : c7[r];
      if (width > 8) o[k8] = t8 ? texts[c8[r]] : c8[r];
      if (width > 9) o[k9] = t9 ? texts[c9[r]] : c9[r];
      if (width > 10) o[k10] = t10 ? texts[c10[r]] : c10[r];
      if (width > 11) o[k11] = t11 ? texts[c11[r]] : c11[r];
      if (width > 12) o[k12] = t12 ? texts[c12[r]] : c12[r];
      if (width > 13) o[k13] = t13 ? texts[c13[r]] : c13[r];
      if (width > 14) o[k14] = t14 ? texts[c14[r]] : c14[r];
      if (width > 15) o[k15] = t15 ? texts[c15[r]] : c15[r];
      if (width > 16) o[k16] = t16 ? texts[c16[r]] : c16[r];
      if (width > 17) o[k17] = t17 ? texts[c17[r]] : c17[r];
      if (width > 18) o[k18] = t18 ? texts[c18[r]] : c18[r];
      if (width > 19) o[k19] = t19 ? texts[c19[r]] : c19[r];
      if (width > 20) o[k20] = t20 ? texts[c20[r]] : c20[r];
      if (width > 21) o[k21] = t21 ? texts[c21[r]] : c21[r];
      if (width > 22) o[k22] = t22 ? texts[c22[r]] : c22[r];
      if (width > 23) o[k23] = t23 ? texts[c23[r]] : c23[r];
      out.push(o);
    }
    return out;
  }
  function unpack(v) {
    if (typeof v !== 'object' || v === null) return v;
    if (isArray(v)) {
      if (v[0] === 2) return columns(v);
      if (v[0] === 1) return rows(v);
      const out = new Array(v.length - 1);
      for (let i = 1; i < v.length; i++) out[i - 1] = unpack(v[i]);
      return out;
    }
    for (const key of keysOf(v)) {
      const field = v[key];
      if (typeof field === 'object' && field !== null) put(v, key, unpack(field));
    }
    return v;
  }
  return unpack;
})()
