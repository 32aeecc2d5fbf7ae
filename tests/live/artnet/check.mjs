// runline-export --live artnet:// checked by an independent Art-Net
// receiver, the npm package dmxnet: every picture of effect 9 (780 of them,
// so every universe's sequence wraps) must reach it as the exporter's trace
// has it, at its time, on port-addresses 14 to 17 (Sub-Net 0, then 1).
//
//   node check.mjs RUNLINE_EXPORT WORK_DIR     (WORK_DIR: where npm ci put dmxnet)
import { createRequire } from 'node:module';
import { execFileSync, spawn } from 'node:child_process';
import dgram from 'node:dgram';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [exportBin, workDir] = process.argv.slice(2);
const faults = [];

// dmxnet listens on every interface and sends from a socket of its own: here
// both are bound to the loopback interface, and anything it would send is
// dropped, so that the check only ever listens on 127.0.0.1.
const bind = dgram.Socket.prototype.bind;
dgram.Socket.prototype.bind = function (...args) {
  const port = typeof args[0] === 'number' ? args.shift() : 0;
  const callback = typeof args.at(-1) === 'function' ? args.pop() : undefined;
  return bind.call(this, { port, address: '127.0.0.1' }, callback);
};
dgram.Socket.prototype.send = function () {
  faults.push('dmxnet tried to send a packet');
};

const require = createRequire(resolve(workDir, 'package.json'));
const { dmxnet: DmxNet } = require('dmxnet');

const firstAddress = 14;
const addresses = [14, 15, 16, 17]; // 672 pixels, 170 in each universe
const toleranceMs = 100;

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

// A free port on the loopback interface for dmxnet, which cannot take port 0.
const port = await new Promise((done) => {
  const probe = dgram.createSocket('udp4');
  probe.bind(0, () => {
    const { port } = probe.address();
    probe.close(() => done(port));
  });
});

// No interface named: dmxnet announces its ports (ArtPollReply) on each one it is given.
const artnet = new DmxNet({ listen: port, hosts: ['none'], log: { level: 'error' } });
const packets = [];
for (const address of addresses) {
  const receiver = artnet.newReceiver({ net: address >> 8, subnet: (address >> 4) & 15, universe: address & 15 });
  receiver.on('data', (data) => packets.push({ at: performance.now(), address, data: Buffer.from(data) }));
}
await new Promise((done) => (artnet.listener4.listening ? done() : artnet.listener4.once('listening', done)));

const configHome = mkdtempSync(join(tmpdir(), 'runline-artnet-'));
const child = spawn(exportBin, ['--live', `artnet://127.0.0.1:${port}?universe=${firstAddress}`, '--effect', '9'], {
  env: { ...process.env, XDG_CONFIG_HOME: configHome },
  stdio: ['ignore', 'inherit', 'inherit'],
});
const status = await new Promise((done) => child.on('exit', done));
await new Promise((done) => setTimeout(done, 300));
rmSync(configHome, { recursive: true, force: true });
if (status !== 0) faults.push(`runline-export exited with ${status}`);

// Pictures: complete when the last universe has come.
const expected = traceChanges(['--effect', '9']);
const received = [];
const parts = new Map();
const perAddress = new Map(addresses.map((a) => [a, 0]));
for (const { at, address, data } of packets) {
  perAddress.set(address, perAddress.get(address) + 1);
  parts.set(address, data);
  if (address !== addresses.at(-1)) continue;
  const rgb = Buffer.concat(addresses.map((a) => (parts.get(a) ?? Buffer.alloc(0)).subarray(0, 510)));
  if (rgb.length !== 672 * 3) faults.push(`a picture of ${rgb.length} bytes`);
  const frame = columnsOf(rgb);
  if (received.length === 0 || received.at(-1)[1] !== frame) received.push([at, frame]);
}
const counts = [...perAddress.values()];
if (new Set(counts).size !== 1) faults.push(`packets per port-address: ${counts.join(', ')}`);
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
console.log(`dmxnet decoded ${packets.length} ArtDmx packets: ${received.length} pictures, as in the trace`);
// dmxnet's timers would keep node running.
process.exit(0);
