// SPDX-License-Identifier: GPL-3.0-or-later
// A second, independent OSC implementation (osc-js, from the npm registry) as a remote:
// one UDP socket that listens on 127.0.0.1:LISTEN_PORT and sends from there to the
// program at 127.0.0.1:PROGRAM_PORT, as TouchOSC does without a separate receive port.
// Every message it receives is printed as "MILLISECONDS ADDRESS ARG...", bundles taken
// apart; each line of standard input "ADDRESS [INT...]" is sent, and "sent" printed
// with its time. It ends when standard input ends.
//
//   node osc_js_peer.js LISTEN_PORT PROGRAM_PORT     (NODE_PATH: where osc-js is)

const OSC = require('osc-js');
const readline = require('readline');

const [listen, target] = process.argv.slice(2).map(Number);
const now = () => (Number(process.hrtime.bigint() / 1000n) / 1000).toFixed(3);
const osc = new OSC({
    plugin: new OSC.DatagramPlugin({
        open: {host: '127.0.0.1', port: listen},
        send: {host: '127.0.0.1', port: target},
    }),
});
osc.on('*', (message) => console.log(`${now()} ${message.address} ${message.args.join(' ')}`));
osc.on('open', () => {
    console.log(`${now()} open`);
    readline.createInterface({input: process.stdin}).on('line', (line) => {
        const [address, ...args] = line.trim().split(/\s+/);
        if (!address) return;
        osc.send(new OSC.Message(address, ...args.map(Number)));
        console.log(`${now()} sent ${line.trim()}`);
    }).on('close', () => setTimeout(() => process.exit(0), 200));
});
osc.open();
