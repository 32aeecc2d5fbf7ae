// runline-export --live e131:// checked by an independent E1.31 receiver,
// the npm package sacn: every picture of effects 2 and 3 must reach it as
// the exporter's trace has it, at its time, and the stream must end with
// three stream-terminated packets per universe.
//
//   node check.mjs RUNLINE_EXPORT WORK_DIR     (WORK_DIR: where npm ci put sacn)
import { createRequire } from 'node:module';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [exportBin, workDir] = process.argv.slice(2);
const require = createRequire(resolve(workDir, 'package.json'));
const { Receiver } = require('sacn');

const universes = [1, 2, 3, 4];  // 672 pixels, 170 in each universe
const toleranceMs = 100;
const faults = [];

// The trace's pictures where they change: [t, 96 column bytes as hex].
function traceChanges(args) {
  const changes = [];
  for (const line of execFileSync(exportBin, args, { encoding: 'utf8' }).split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const f = line.split(' ');
    if (changes.length === 0 || changes.at(-1)[1] !== f[5]) changes.push([Number(f[1]), f[5]]);
  }
  return changes;
}

// The 96 columns (bit y = row y) from 672 RGB pixels, row by row from the top left.
function columnsOf(rgb) {
  const columns = new Uint8Array(96);
  for (let k = 0; k < 672; k++) {
    const [r, g, b] = [rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]];
    if (r === 255 && g === 0 && b === 0) columns[k % 96] |= 1 << Math.floor(k / 96);
    else if (r || g || b) faults.push(`pixel ${k} has colour ${r},${g},${b}`);
  }
  return Buffer.from(columns).toString('hex');
}

const receiver = new Receiver({ universes, port: 0, iface: '127.0.0.1' });
receiver.on('PacketCorruption', (e) => faults.push(`sacn: corrupt packet: ${e.message}`));
receiver.on('PacketOutOfOrder', (e) => faults.push(`sacn: ${e.message}`));
receiver.on('error', (e) => faults.push(`sacn: ${e.message}`));
const packets = [];
receiver.on('packet', (p) => packets.push({ at: performance.now(), p }));
await new Promise((resolve) => receiver.socket.once('listening', resolve));
const port = receiver.socket.address().port;

const configHome = mkdtempSync(join(tmpdir(), 'runline-sacn-'));
const child = spawn(exportBin, ['--live', `e131://127.0.0.1:${port}`, '--effect', '2-3'], {
  env: { ...process.env, XDG_CONFIG_HOME: configHome },
  stdio: ['ignore', 'inherit', 'inherit'],
});
const status = await new Promise((resolve) => child.on('exit', resolve));
await new Promise((resolve) => setTimeout(resolve, 300));
receiver.close();
rmSync(configHome, { recursive: true, force: true });
if (status !== 0) faults.push(`runline-export exited with ${status}`);

// Pictures: complete when the last universe has come.
const expected = traceChanges(['--effect', '2-3']);
const received = [];
const parts = new Map();
const terminated = new Map(universes.map((u) => [u, 0]));
const cids = new Set();
for (const { at, p } of packets) {
  cids.add(p.cid.toString('hex'));
  if (p.priority !== 100) faults.push(`priority ${p.priority}`);
  if (p.sourceName !== 'runline') faults.push(`source name '${p.sourceName}'`);
  if (p.options & 0x40) {
    terminated.set(p.universe, terminated.get(p.universe) + 1);
    continue;
  }
  if (p.options !== 0) faults.push(`options ${p.options}`);
  parts.set(p.universe, p.payloadAsBuffer);
  if (p.universe !== universes.at(-1)) continue;
  const rgb = Buffer.concat(universes.map((u) => parts.get(u) ?? Buffer.alloc(0)));
  if (rgb.length !== 672 * 3) faults.push(`a picture of ${rgb.length} bytes`);
  const frame = columnsOf(rgb);
  if (received.length === 0 || received.at(-1)[1] !== frame) received.push([at, frame]);
}
if (cids.size !== 1) faults.push(`${cids.size} CIDs`);
for (const [u, n] of terminated) if (n !== 3) faults.push(`universe ${u}: ${n} stream-terminated packets`);
if (received.length !== expected.length) {
  faults.push(`${received.length} pictures received, ${expected.length} in the trace`);
}
// Arrival times moved by the median of their differences to the trace's.
const n = Math.min(received.length, expected.length);
const offsets = received.slice(0, n).map(([at], i) => at - expected[i][0]).sort((a, b) => a - b);
const offset = offsets[Math.floor(n / 2)] ?? 0;
for (let i = 0; i < n; i++) {
  const got = received[i][0] - offset;
  const due = expected[i][0];
  if (received[i][1] !== expected[i][1]) faults.push(`picture ${i} (due at ${due} ms) differs`);
  else if (Math.abs(got - due) > toleranceMs) faults.push(`picture ${i} came at ${got.toFixed(1)} ms, due at ${due} ms`);
}

if (faults.length > 0) {
  console.error(faults.slice(0, 10).join('\n'));
  process.exit(1);
}
console.log(`sacn decoded ${packets.length} packets: ${received.length} pictures, as in the trace`);
