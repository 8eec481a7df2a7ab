// Writes chess/tests/data/generated_games.txt: random legal games from the
// initial position as SAN move lists with the position after every ply, as
// a reference for reading and writing game text. Run once; the output is
// checked in.
//
//   npm install --prefix /tmp/gametexts chess.js@1.4.0
//   NODE_PATH=/tmp/gametexts/node_modules node tools/make_game_texts.mjs > chess/tests/data/generated_games.txt
//
// Per game: "game", a line "moves" with the SAN of every ply, one line per
// ply with the first four FEN fields after it, "end". The en-passant field
// names the passed square only when a pawn of the side to move stands beside
// the pawn that stepped (legal capture or not), otherwise "-".
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Chess } = require('chess.js');

const GAMES = 300;
const MAX_PLIES = 100;
const SEED = 5150;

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

const random = mulberry32(SEED);
const out = [`# ${GAMES} random legal games, seed ${SEED}; made by tools/make_game_texts.mjs`];
for (let g = 0; g < GAMES; ++g) {
  const chess = new Chess();
  const sans = [];
  const fens = [];
  for (let ply = 0; ply < MAX_PLIES && !chess.isGameOver(); ++ply) {
    const moves = chess.moves({ verbose: true });
    // Prefer promotions, castling and captures now and then so that the games reach them.
    const special = moves.filter((m) => m.promotion || m.captured || m.san.startsWith('O-O'));
    const pool = special.length && random() < 0.35 ? special : moves;
    const move = pool[Math.floor(random() * pool.length)];
    chess.move(move);
    sans.push(move.san);
    fens.push(fen4(chess, move));
  }
  out.push('game', 'moves ' + sans.join(' '), ...fens, 'end');
}
console.log(out.join('\n'));
