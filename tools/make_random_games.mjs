// Writes random legal games from the initial position with the position
// after every ply, as references for the game model's replay and for
// reading and writing game text. Run once; the output is checked in.
//
//   npm install --prefix /tmp/randgames chess.js@1.4.0
//   NODE_PATH=/tmp/randgames/node_modules node tools/make_random_games.mjs uci 40 160 20261214 0.3 \
//       > chess/tests/data/random_games.txt
//   NODE_PATH=/tmp/randgames/node_modules node tools/make_random_games.mjs san 100 100 5150 0.35 castling \
//       > chess/tests/data/generated_games.txt
//
// Arguments: style (uci or san), games, plies at most, seed, the share of
// plies that pick among the special moves (promotions and captures, and
// castling with "castling").
//
// uci: per game "game", "start <fen>", one line "<move> <fen>" per ply, "end".
// san: per game "game", "moves <SAN of every ply>", one line per ply with the
// position after it, "end".
// Positions are the first four FEN fields. The en-passant field names the
// passed square only when a pawn of the side to move stands beside the pawn
// that stepped (legal capture or not), otherwise "-", as the model does.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Chess } = require('chess.js');

const [style, games, maxPlies, seed, specialRate, castlingArg] = process.argv.slice(2);
const GAMES = Number(games);
const MAX_PLIES = Number(maxPlies);
const SEED = Number(seed);
const SPECIAL_RATE = Number(specialRate);
const WITH_CASTLING = castlingArg === 'castling';
if (!['uci', 'san'].includes(style) || !(GAMES > 0) || !(MAX_PLIES > 0) || !Number.isFinite(SEED)) {
  console.error('usage: make_random_games.mjs uci|san GAMES PLIES SEED RATE [castling]');
  process.exit(2);
}

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function fen4(chess, lastMove) {
  const [placement, side, castling] = chess.fen().split(' ');
  let ep = '-';
  if (lastMove && lastMove.piece === 'p' && Math.abs(lastMove.to[1] - lastMove.from[1]) === 2) {
    const file = lastMove.to.charCodeAt(0);
    for (const f of [file - 1, file + 1]) {
      if (f < 97 || f > 104) continue;
      const piece = chess.get(String.fromCharCode(f) + lastMove.to[1]);
      if (piece && piece.type === 'p' && piece.color === side) {
        ep = lastMove.to[0] + (side === 'w' ? '6' : '3');
        break;
      }
    }
  }
  return [placement, side, castling, ep].join(' ');
}

const isSpecial = (m) => m.promotion || m.captured || (WITH_CASTLING && m.san.startsWith('O-O'));

const random = mulberry32(SEED);
const out = [`# ${GAMES} random legal games, seed ${SEED}; made by tools/make_random_games.mjs ${process.argv.slice(2).join(' ')}`];
for (let g = 0; g < GAMES; ++g) {
  const chess = new Chess();
  const lines = [];
  const sans = [];
  for (let ply = 0; ply < MAX_PLIES && !chess.isGameOver(); ++ply) {
    const moves = chess.moves({ verbose: true });
    // Special moves now and then, so that the games reach them.
    const special = moves.filter(isSpecial);
    const pool = special.length && random() < SPECIAL_RATE ? special : moves;
    const move = pool[Math.floor(random() * pool.length)];
    chess.move(move);
    sans.push(move.san);
    lines.push(style === 'uci' ? `${move.from}${move.to}${move.promotion ?? ''} ${fen4(chess, move)}` : fen4(chess, move));
  }
  if (style === 'uci') out.push('game', 'start ' + fen4(new Chess(), null), ...lines, 'end');
  else out.push('game', 'moves ' + sans.join(' '), ...lines, 'end');
}
console.log(out.join('\n'));
