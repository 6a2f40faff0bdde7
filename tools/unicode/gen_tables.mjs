// Writes the Unicode property, case and printability tables of the core layer, and the compact
// fixture the exhaustive test compares them with, from the Unicode Character Database 13.0.0 as
// published in the npm package @unicode/unicode-13.0.0.
//
//   node tools/unicode/gen_tables.mjs <package dir> <repository root>
//
// (tools/unicode/regenerate.sh installs the package into a temporary folder and runs this.)
// Before writing anything the generator decodes every table it built the way the library reads
// it, for every code point, and stops if any answer differs from the data.

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [pkgDir, repoRoot] = process.argv.slice(2);
if (!pkgDir || !repoRoot) {
  console.error('usage: node gen_tables.mjs <package dir> <repository root>');
  process.exit(2);
}

const MAX = 0x110000;
const load = async (rel) => (await import(pathToFileURL(path.join(pkgDir, rel)).href)).default;
const ranges = async (rel) => (await load(rel + '/ranges.mjs')).map((r) => [r.begin, r.end]);

// ---------------------------------------------------------------------------------------------
// Inputs.

const props = {
  alphabetic: await ranges('Binary_Property/Alphabetic'),
  case_ignorable: await ranges('Binary_Property/Case_Ignorable'),
  cased: await ranges('Binary_Property/Cased'),
  grapheme_extend: await ranges('Binary_Property/Grapheme_Extend'),
  lowercase: await ranges('Binary_Property/Lowercase'),
  n: await ranges('General_Category/Number'),
  uppercase: await ranges('Binary_Property/Uppercase'),
  white_space: await ranges('Binary_Property/White_Space'),
  cc: await ranges('General_Category/Control'),
};

const NON_PRINTABLE_CATEGORIES = ['Control', 'Format', 'Surrogate', 'Private_Use', 'Unassigned',
  'Line_Separator', 'Paragraph_Separator', 'Space_Separator'];
const nonPrintableSet = new Uint8Array(MAX);
for (const cat of NON_PRINTABLE_CATEGORIES)
  for (const [b, e] of await ranges('General_Category/' + cat)) nonPrintableSet.fill(1, b, e);
nonPrintableSet[0x20] = 0;  // the space is shown as itself

const simpleLower = await load('Simple_Case_Mapping/Lowercase/code-points.mjs');
const simpleUpper = await load('Simple_Case_Mapping/Uppercase/code-points.mjs');
// Unconditional special casings only: the conditional ones live under their own names
// (Lowercase--Final_Sigma, Lowercase--tr, ...).
const specialLower = await load('Special_Casing/Lowercase/code-points.mjs');
const specialUpper = await load('Special_Casing/Uppercase/code-points.mjs');

function setOf(rs) {
  const s = new Uint8Array(MAX);
  for (const [b, e] of rs) s.fill(1, b, e);
  return s;
}

function rangesOf(set, from = 0, to = MAX) {
  const out = [];
  for (let c = from; c < to; ) {
    if (!set[c]) { ++c; continue; }
    const b = c;
    while (c < to && set[c]) ++c;
    out.push([b, c]);
  }
  return out;
}

// Merges adjacent and overlapping ranges (the package lists some properties in pieces).
function normalize(rs) {
  return rangesOf(setOf(rs));
}
for (const k of Object.keys(props)) props[k] = normalize(props[k]);

// The control rule the library hard-codes must be the data's.
{
  const cc = props.cc;
  if (JSON.stringify(cc) !== JSON.stringify([[0, 0x20], [0x7f, 0xa0]])) throw new Error('Cc changed: ' + JSON.stringify(cc));
}

// ---------------------------------------------------------------------------------------------
// Skip lists.
//
// The set is written as alternating lengths starting at U+0000: outside, inside, outside, ...,
// the last one reaching U+110000. Lengths that fit a byte go to OFFSETS as they are. A longer
// length always ends a run: it becomes the run's last offset, which the lookup never reads
// (it is "the rest of the run"), and the run header records where the run ends.

function buildSkipList(rs) {
  const lengths = [];
  let pos = 0;
  for (const [b, e] of rs) {
    lengths.push(b - pos, e - b);
    pos = e;
  }
  lengths.push(MAX - pos);
  const offsets = [];
  const runs = [];  // [end code point, first offset index]
  let runStart = 0;
  let cp = 0;
  for (let i = 0; i < lengths.length; ++i) {
    const len = lengths[i];
    cp += len;
    const last = i === lengths.length - 1;
    if (len > 0xff || last) {
      offsets.push(len > 0xff ? 0 : len);
      runs.push([cp, runStart]);
      runStart = offsets.length;
    } else {
      offsets.push(len);
    }
  }
  for (const [end, idx] of runs) {
    if (end >= 1 << 21) throw new Error('run end does not fit 21 bits');
    if (idx >= 1 << 11) throw new Error('offset index does not fit 11 bits');
  }
  return { headers: runs.map(([end, idx]) => ((idx << 21) | end) >>> 0), offsets };
}

// The library's reading of a skip list, for the self-check.
function skipLookup(sl, c) {
  const { headers, offsets } = sl;
  const key = (c << 11) >>> 0;
  let lo = 0, hi = headers.length, found = -1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const h = ((headers[mid] << 11) >>> 0);
    if (h === key) { found = mid; break; }
    if (h < key) lo = mid + 1; else hi = mid;
  }
  const run = found >= 0 ? found + 1 : lo;
  let offsetIdx = headers[run] >>> 21;
  const end = run + 1 < headers.length ? headers[run + 1] >>> 21 : offsets.length;
  const base = run > 0 ? headers[run - 1] & 0x1fffff : 0;
  const total = c - base;
  let sum = 0;
  const length = end - offsetIdx;
  for (let i = 0; i + 1 < length; ++i) {
    sum += offsets[offsetIdx];
    if (sum > total) break;
    ++offsetIdx;
  }
  return offsetIdx % 2 === 1;
}

// ---------------------------------------------------------------------------------------------
// Bitsets.
//
// 64-bit words of the set, deduplicated; groups of 16 word indices (one per 1024 code points)
// deduplicated into chunks. A word that is some other kept word inverted and/or shifted right or
// rotated left is stored as that transform instead of as a word of its own. Choosing which words
// to keep is a covering problem; a greedy pick (the word that derives the most words not yet
// covered, ties to the smaller word) keeps few words.

const M64 = (1n << 64n) - 1n;
const rotl = (w, n) => (n === 0 ? w : (((w << BigInt(n)) | (w >> BigInt(64 - n))) & M64));
const applyTransform = (w, t) => {
  if (t & 0x40) w = ~w & M64;
  const n = t & 63;
  return t & 0x80 ? w >> BigInt(n) : rotl(w, n);
};

function buildBitset(rs) {
  const set = setOf(rs);
  let last = 0;
  for (let c = MAX - 1; c >= 0; --c) if (set[c]) { last = c; break; }
  const nChunks = (last >> 10) + 1;
  const words = [];
  for (let w = 0; w < nChunks * 16; ++w) {
    let v = 0n;
    for (let b = 0; b < 64; ++b) if (set[w * 64 + b]) v |= 1n << BigInt(b);
    words.push(v);
  }
  const distinct = [...new Set(words)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const index = new Map(distinct.map((w, i) => [w, i]));

  // derive[i] = list of [j, transform]: word j is transform applied to word i.
  const derive = distinct.map((w) => {
    const out = new Map();
    for (let t = 0; t < 256; ++t) {
      if ((t & 0x3f) === 0 && (t & 0x80)) continue;  // shift by 0 is rotate by 0
      const d = applyTransform(w, t);
      const j = index.get(d);
      if (j !== undefined && !out.has(j)) out.set(j, t);
    }
    return out;
  });

  const covered = new Array(distinct.length).fill(false);
  const canonical = [];
  const via = new Map();  // word index -> [canonical word index, transform]
  let left = distinct.length;
  while (left > 0) {
    let best = -1, bestGain = -1;
    for (let i = 0; i < distinct.length; ++i) {
      if (canonical.includes(i)) continue;
      let gain = covered[i] ? 0 : 1;
      for (const j of derive[i].keys()) if (!covered[j] && j !== i) ++gain;
      if (gain > bestGain) { best = i; bestGain = gain; }
    }
    canonical.push(best);
    if (!covered[best]) { covered[best] = true; --left; }
    via.delete(best);
    for (const [j, t] of derive[best]) {
      if (covered[j]) continue;
      covered[j] = true;
      --left;
      via.set(j, [best, t]);
    }
  }
  canonical.sort((a, b) => a - b);
  const canonPos = new Map(canonical.map((i, k) => [i, k]));
  const mapped = [...via.keys()].filter((j) => !canonPos.has(j)).sort((a, b) => a - b);
  const finalIndex = new Map();
  canonical.forEach((i, k) => finalIndex.set(i, k));
  mapped.forEach((j, k) => finalIndex.set(j, canonical.length + k));
  if (finalIndex.size > 256) throw new Error('more than 256 words');

  const chunkKey = new Map();
  const chunks = [];
  const chunkMap = [];
  for (let k = 0; k < nChunks; ++k) {
    const chunk = words.slice(k * 16, k * 16 + 16).map((w) => finalIndex.get(index.get(w)));
    const key = chunk.join(',');
    if (!chunkKey.has(key)) { chunkKey.set(key, chunks.length); chunks.push(chunk); }
    chunkMap.push(chunkKey.get(key));
  }
  if (chunks.length > 256) throw new Error('more than 256 chunks');
  return {
    chunkMap,
    chunks,
    canonical: canonical.map((i) => distinct[i]),
    mapping: mapped.map((j) => { const [i, t] = via.get(j); return [canonPos.get(i), t]; }),
  };
}

function bitsetLookup(bs, c) {
  if (c >= bs.chunkMap.length * 1024) return false;
  const chunk = bs.chunkMap[c >> 10];
  const idx = bs.chunks[chunk][(c >> 6) & 15];
  let word;
  if (idx < bs.canonical.length) word = bs.canonical[idx];
  else {
    const [real, t] = bs.mapping[idx - bs.canonical.length];
    word = applyTransform(bs.canonical[real], t);
  }
  return ((word >> BigInt(c & 63)) & 1n) === 1n;
}

// ---------------------------------------------------------------------------------------------
// Case tables: the unconditional special casing where there is one, else the simple mapping;
// a row only where the result differs from the character itself.

function buildCaseTable(simple, special) {
  const rows = [];
  for (let c = 0; c < MAX; ++c) {
    let m = special.has(c) ? special.get(c) : simple.has(c) ? [simple.get(c)] : [c];
    if (m.length === 1 && m[0] === c) continue;
    if (m.length > 3) throw new Error('mapping longer than three characters');
    rows.push([c, m[0], m[1] ?? 0, m[2] ?? 0]);
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Printability. Each of the two lowest planes is one triple: non-printable runs of one or two
// characters as singletons (a singleton costs one byte, a run in the run list at least two) (grouped by high byte: (high byte, count) pairs and the low bytes), and the rest
// as alternating run lengths, printable first, one byte below 0x80, else two bytes big-endian
// with the top bit set. Above the second plane the library keeps a short list of ranges.

function buildPrintablePlane(plane) {
  const base = plane << 16;
  const np = nonPrintableSet.subarray(base, base + 0x10000);
  const rs = rangesOf(np, 0, 0x10000);
  const singles = [];
  const wide = [];
  for (const [b, e] of rs) {
    if (e - b <= 2) for (let x = b; x < e; ++x) singles.push(x);
    else wide.push([b, e]);
  }
  const uppers = [];
  const lowers = [];
  for (const x of singles) {
    const hi = x >> 8;
    if (uppers.length && uppers[uppers.length - 1][0] === hi && uppers[uppers.length - 1][1] < 255) uppers[uppers.length - 1][1]++;
    else uppers.push([hi, 1]);
    lowers.push(x & 0xff);
  }
  const normal = [];
  const push = (len) => {
    if (len >= 0x8000) throw new Error('run too long');
    if (len < 0x80) normal.push(len);
    else normal.push(0x80 | (len >> 8), len & 0xff);
  };
  let pos = 0;
  for (const [b, e] of wide) {
    push(b - pos);
    push(e - b);
    pos = e;
  }
  // What follows the last non-printable run is printable by the walk's final flip.
  return { uppers, lowers, normal };
}

function printableCheck(x, t) {
  const xupper = x >> 8;
  let lowerStart = 0;
  for (const [upper, count] of t.uppers) {
    const lowerEnd = lowerStart + count;
    if (xupper === upper) {
      for (let i = lowerStart; i < lowerEnd; ++i) if (t.lowers[i] === (x & 0xff)) return false;
    } else if (xupper < upper) break;
    lowerStart = lowerEnd;
  }
  let xs = x;
  let printable = true;
  for (let i = 0; i < t.normal.length; ) {
    const v = t.normal[i++];
    const len = v & 0x80 ? ((v & 0x7f) << 8) | t.normal[i++] : v;
    xs -= len;
    if (xs < 0) break;
    printable = !printable;
  }
  return printable;
}

const farRanges = rangesOf(nonPrintableSet, 0x20000, MAX);

function isPrintable(c, planes) {
  if (c < 0x20000) return printableCheck(c & 0xffff, planes[c >> 16]);
  for (const [b, e] of farRanges) if (c >= b && c < e) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Build and check.

const skipNames = ['alphabetic', 'case_ignorable', 'cased', 'grapheme_extend', 'n', 'white_space'];
const bitsetNames = ['lowercase', 'uppercase'];
const skip = Object.fromEntries(skipNames.map((k) => [k, buildSkipList(props[k])]));
const bits = Object.fromEntries(bitsetNames.map((k) => [k, buildBitset(props[k])]));
const lowerRows = buildCaseTable(simpleLower, specialLower);
const upperRows = buildCaseTable(simpleUpper, specialUpper);
const planes = [buildPrintablePlane(0), buildPrintablePlane(1)];

{
  const sets = Object.fromEntries(Object.keys(props).map((k) => [k, setOf(props[k])]));
  const lowerMap = new Map(lowerRows.map((r) => [r[0], r]));
  const upperMap = new Map(upperRows.map((r) => [r[0], r]));
  let bad = 0;
  const fail = (what, c) => { if (bad++ < 20) console.error(`mismatch: ${what} at U+${c.toString(16)}`); };
  for (let c = 0; c < MAX; ++c) {
    for (const k of skipNames) if (skipLookup(skip[k], c) !== !!sets[k][c]) fail(k, c);
    for (const k of bitsetNames) if (bitsetLookup(bits[k], c) !== !!sets[k][c]) fail(k, c);
    if (isPrintable(c, planes) !== !nonPrintableSet[c]) fail('printable', c);
    const sl = specialLower.get(c) ?? [simpleLower.get(c) ?? c];
    const r = lowerMap.get(c) ?? [c, c, 0, 0];
    if (JSON.stringify(r.slice(1)) !== JSON.stringify([sl[0], sl[1] ?? 0, sl[2] ?? 0])) fail('to_lower', c);
    const su = specialUpper.get(c) ?? [simpleUpper.get(c) ?? c];
    const u = upperMap.get(c) ?? [c, c, 0, 0];
    if (JSON.stringify(u.slice(1)) !== JSON.stringify([su[0], su[1] ?? 0, su[2] ?? 0])) fail('to_upper', c);
  }
  if (bad) { console.error(`${bad} mismatches; nothing written`); process.exit(1); }
}

// ---------------------------------------------------------------------------------------------
// Output.

const hex = (v, w = 0) => '0x' + v.toString(16).toUpperCase().padStart(w, '0');

function wrap(items, indent = '    ', width = 100) {
  const lines = [];
  let line = indent;
  for (const it of items) {
    const piece = it + ',';
    if (line.length + piece.length + 1 > width && line.trim()) { lines.push(line.trimEnd()); line = indent; }
    line += piece + ' ';
  }
  if (line.trim()) lines.push(line.trimEnd());
  return lines.join('\n');
}

const HEADER = (what) => `// Generated by tools/unicode/gen_tables.mjs from the Unicode Character Database 13.0.0.
// Do not edit by hand: run tools/unicode/regenerate.sh.
//
// ${what}
#pragma once
`;

const sizes = {};

function emitProperties() {
  let out = HEADER(`Property tables. Skip lists and bitsets are laid out as described in
// "vrel/core/unicode/internal/search.h", which reads them.`);
  out += `
#include "vrel/core/types.h"

namespace vrel::unicode::unicode_data {

inline constexpr u8 DATA_VERSION[3] = {13, 0, 0};
`;
  for (const name of Object.keys(props).sort()) {
    if (skip[name]) {
      const { headers, offsets } = skip[name];
      sizes[name] = [headers.length, offsets.length];
      out += `
namespace ${name} {
inline constexpr u32 SHORT_OFFSET_RUNS[${headers.length}] = {
${wrap(headers.map((h) => hex(h, 8)))}
};
inline constexpr u8 OFFSETS[${offsets.length}] = {
${wrap(offsets.map(String))}
};
}  // namespace ${name}
`;
    } else if (bits[name]) {
      const b = bits[name];
      sizes[name] = [b.chunkMap.length, b.chunks.length, b.canonical.length, b.mapping.length];
      out += `
namespace ${name} {
inline constexpr u8 BITSET_CHUNKS_MAP[${b.chunkMap.length}] = {
${wrap(b.chunkMap.map(String))}
};
inline constexpr u8 BITSET_INDEX_CHUNKS[${b.chunks.length}][16] = {
${b.chunks.map((ch) => '    {' + ch.join(', ') + '},').join('\n')}
};
inline constexpr u64 BITSET_CANONICAL[${b.canonical.length}] = {
${b.canonical.map((w) => '    ' + hex(w, 16) + ',').join('\n')}
};
// (canonical word index, transform): bit 6 inverts, bit 7 shifts right (else rotates left),
// bits 0-5 are the amount.
inline constexpr u8 BITSET_MAPPING[${b.mapping.length}][2] = {
${wrap(b.mapping.map(([i, t]) => `{${i}, ${t}}`))}
};
}  // namespace ${name}
`;
    }
  }
  out += '\n}  // namespace vrel::unicode::unicode_data\n';
  return out;
}

function emitConversions() {
  const two = (rows) => rows.filter((r) => r[2] && !r[3]).length;
  const three = (rows) => rows.filter((r) => r[3]).length;
  sizes.to_lower = [lowerRows.length, two(lowerRows), three(lowerRows)];
  sizes.to_upper = [upperRows.length, two(upperRows), three(upperRows)];
  const table = (name, rows) => `inline constexpr CaseRow ${name}[${rows.length}] = {
${rows.map((r) => `    {${hex(r[0], 4)}, {${r.slice(1).map((v) => hex(v, 4)).join(', ')}}},`).join('\n')}
};
`;
  return HEADER(`Case mappings: simple mappings combined with the unconditional special casings; one row
// per character whose mapping is not itself, sorted by key, results padded with U+0000.`) + `
#include "vrel/core/types.h"

namespace vrel::unicode::unicode_data::conversions {

struct CaseRow {
  u32 key;
  u32 chars[3];
};

${table('LOWERCASE_TABLE', lowerRows)}
${table('UPPERCASE_TABLE', upperRows)}
}  // namespace vrel::unicode::unicode_data::conversions
`;
}

function emitPrintable() {
  let out = HEADER(`Printability: one triple per plane below U+20000 (singleton (high byte, count) pairs,
// singleton low bytes, alternating printable / non-printable run lengths, one byte below 0x80,
// else two bytes with the top bit of the first set), and the non-printable ranges above.`) + `
#include "vrel/core/types.h"
#include "vrel/core/unicode/printable.h"

namespace vrel::unicode::printable {
`;
  planes.forEach((p, i) => {
    sizes['printable' + i] = [p.uppers.length, p.lowers.length, p.normal.length];
    out += `
inline constexpr Singleton SINGLETONS${i}U[${p.uppers.length}] = {
${wrap(p.uppers.map(([h, n]) => `{${hex(h, 2)}, ${n}}`))}
};
inline constexpr u8 SINGLETONS${i}L[${p.lowers.length}] = {
${wrap(p.lowers.map((v) => hex(v, 2)))}
};
inline constexpr u8 NORMAL${i}[${p.normal.length}] = {
${wrap(p.normal.map((v) => hex(v, 2)))}
};
`;
  });
  sizes.far = [farRanges.length];
  out += `
// [begin, end) ranges of non-printable characters from U+20000 on.
inline constexpr u32 FAR_NON_PRINTABLE[${farRanges.length}][2] = {
${farRanges.map(([b, e]) => `    {${hex(b, 5)}, ${hex(e, 5)}},`).join('\n')}
};

}  // namespace vrel::unicode::printable
`;
  return out;
}

// The fixture: the data itself in its plainest form (sorted ranges, the two kinds of mapping
// kept apart), so the test checks the tables against the database rather than against
// themselves. The benchmark's peer searches the same ranges.
function emitFixture() {
  const rangeTable = (name, rs) => `inline constexpr Range ${name}[${rs.length}] = {
${wrap(rs.map(([b, e]) => `{${hex(b)}, ${hex(e)}}`))}
};
`;
  const simple = (name, m) => `inline constexpr SimpleMapping ${name}[${m.size}] = {
${wrap([...m.entries()].sort((a, b) => a[0] - b[0]).map(([k, v]) => `{${hex(k)}, ${hex(v)}}`))}
};
`;
  const special = (name, m) => {
    const rows = [...m.entries()].sort((a, b) => a[0] - b[0]);
    return `inline constexpr SpecialMapping ${name}[${rows.length}] = {
${wrap(rows.map(([k, v]) => `{${hex(k)}, ${v.length}, {${[0, 1, 2].map((i) => hex(v[i] ?? 0)).join(', ')}}}`))}
};
`;
  };
  let out = HEADER(`Test fixture: the Unicode Character Database 13.0.0 as plain sorted [begin, end)
// ranges and mapping lists.`) + `
#include <cstdint>

namespace ucd13 {

struct Range {
  uint32_t begin, end;
};
struct SimpleMapping {
  uint32_t key, value;
};
struct SpecialMapping {
  uint32_t key, len, chars[3];
};

`;
  for (const name of Object.keys(props).sort()) out += rangeTable(name.toUpperCase(), props[name]);
  out += rangeTable('NON_PRINTABLE', rangesOf(nonPrintableSet));
  out += simple('SIMPLE_LOWER', simpleLower);
  out += simple('SIMPLE_UPPER', simpleUpper);
  out += special('SPECIAL_LOWER', specialLower);
  out += special('SPECIAL_UPPER', specialUpper);
  out += '\n}  // namespace ucd13\n';
  return out;
}

const files = {
  'vrel/core/unicode/internal/property_tables.h': emitProperties(),
  'vrel/core/unicode/internal/conversion_tables.h': emitConversions(),
  'vrel/core/unicode/internal/printable_tables.h': emitPrintable(),
  'tests/core/unicode/ucd13_fixture.h': emitFixture(),
};
for (const [rel, text] of Object.entries(files)) {
  const p = path.join(repoRoot, rel);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, text);
  console.log(`wrote ${rel} (${text.length} bytes)`);
}
for (const [k, v] of Object.entries(sizes)) console.log(`${k}: ${v.join(' ')}`);
console.log('far non-printable: ' + farRanges.map(([b, e]) => `[${hex(b)}, ${hex(e)})`).join(' '));
