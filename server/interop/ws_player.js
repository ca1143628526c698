// Plays one whole match against a running tamrik-server through the npm package `ws`, a WebSocket
// implementation that is not ours: it opens a table, lets the server fill the two other seats with
// computer players, answers every request with a legal move, and checks the seed commitment that the
// server reveals at the end. Exit 0 when the match finished and every check held.
//
//   node ws_player.js ws://127.0.0.1:PORT [time limit in seconds]
'use strict';

const crypto = require('crypto');
const WebSocket = require('ws');

const url = process.argv[2];
const limitSeconds = Number(process.argv[3] || 120);
if (!/^wss?:\/\/(127\.0\.0\.1|\[::1\]|localhost)(:\d+)?\//.test(url + '/')) {
  console.error('usage: node ws_player.js ws://127.0.0.1:PORT [seconds] (loopback only)');
  process.exit(2);
}

function fail(why) {
  console.error('interop: ' + why);
  process.exit(1);
}

const socket = new WebSocket(url);
const send = (message) => socket.send(JSON.stringify({ v: 2, ...message }));
const state = { seat: null, commitment: null, deals: 0, requests: 0, badRequestSeen: false, finished: null };

setTimeout(() => fail(`no finished match within ${limitSeconds} s (state ${JSON.stringify(state)})`),
           limitSeconds * 1000).unref();

// A legal answer to every request kind: the request lists the legal cards and the hand.
function answer(request) {
  state.requests += 1;
  switch (request.kind) {
    case 'takeWidow':
      return { type: 'takeWidowAnswer', id: request.id, take: true };
    case 'discard':
      return { type: 'discardAnswer', id: request.id, cards: request.hand.slice(0, request.widow.length) };
    case 'play':
      return { type: 'playAnswer', id: request.id, card: request.legalCards[0] };
    default:
      return fail('unknown request kind ' + request.kind);
  }
}

function checkCommitment(seed, salt) {
  const bytes = Buffer.alloc(8);
  bytes.writeBigInt64BE(BigInt(seed));
  const digest = crypto.createHash('sha256').update(Buffer.concat([Buffer.from(salt, 'hex'), bytes])).digest('hex');
  if (digest !== state.commitment) fail(`revealed seed ${seed} does not match the commitment`);
}

socket.on('open', () => {
  socket.send('this is not a frame of ours');
});

socket.on('message', (data, isBinary) => {
  if (isBinary) fail('binary frame received');
  const message = JSON.parse(data.toString());
  if (message.v !== 2) fail('frame without version 2: ' + data);
  switch (message.type) {
    case 'error':
      if (message.code === 'bad_request' && !state.badRequestSeen) {
        state.badRequestSeen = true;
        send({ type: 'createRoom', name: 'Interop', aiSkill: 2, rules: {} });
        return;
      }
      return fail('error frame: ' + data);
    case 'sessionToken':
      state.seat = message.seat;
      return;
    case 'roomState':
      if (!message.started && message.yourSeat === message.hostSeat && state.commitment === null) {
        send({ type: 'startGame' });
      }
      return;
    case 'gameStarted':
      state.commitment = message.seedCommitment;
      return;
    case 'event':
      if (message.event.kind === 'deal') state.deals += 1;
      if (message.event.kind === 'matchFinished') state.finished = message.event;
      return;
    case 'request':
      if (message.request.seat !== state.seat) fail('asked for another seat: ' + data);
      return send(answer(message.request));
    case 'seedReveal':
      if (!state.finished) fail('seed revealed before the match finished');
      checkCommitment(message.seed, message.salt);
      console.log(`interop: match finished after ${state.deals} deals and ${state.requests} answers; ` +
                  `marks ${state.finished.marks.join(' ')}, goat ${state.finished.goat}; commitment checked`);
      socket.close(1000);
      return;
    default:
      return;
  }
});

socket.on('close', (code) => {
  if (state.finished === null) fail('connection closed before the match finished, code ' + code);
  process.exit(0);
});
socket.on('error', (error) => fail('socket error: ' + error.message));
