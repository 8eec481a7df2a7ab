// Writes chess/tests/data/random_games.txt: random legal games from the
// initial position with the position after every ply, as a reference for
// the game model's replay. Run once; the output is checked in.
//
//   npm install --prefix /tmp/randgames chess.js@1.4.0
//   NODE_PATH=/tmp/randgames/node_modules node tools/make_random_games.mjs > chess/tests/data/random_games.txt
//
// Each position is written as its first four FEN fields. The en-passant
// field follows the model's rule: after a double pawn step it names the
// passed square when a pawn of the side to move stands beside the pawn that
// stepped (legal capture or not), otherwise "-".
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Chess } = require('chess.js');

const GAMES = 40;
const MAX_PLIES = 160;
const SEED = 20261214;

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function fen4(chess, lastMove) {
  const [placement, side, castling] = chess.fen({ forceEnpassantSquare: true }).split(' ');
  let ep = '-';
  if (lastMove && lastMove.piece === 'p' && Math.abs(lastMove.to[1] - lastMove.from[1]) === 2) {
    const file = lastMove.to.charCodeAt(0);
    const rank = lastMove.to[1];
    const mover = side === 'w' ? 'w' : 'b';
    for (const f of [file - 1, file + 1]) {
      if (f < 97 || f > 104) continue;
      const piece = chess.get(String.fromCharCode(f) + rank);
      if (piece && piece.type === 'p' && piece.color === mover) {
        ep = lastMove.to[0] + (side === 'w' ? '6' : '3');
        break;
      }
    }
  }
  return [placement, side, castling, ep].join(' ');
}

const random = mulberry32(SEED);
const out = [`# ${GAMES} random legal games, seed ${SEED}; made by tools/make_random_games.mjs`];
for (let g = 0; g < GAMES; ++g) {
  const chess = new Chess();
  out.push('game');
  out.push('start ' + fen4(chess, null));
  for (let ply = 0; ply < MAX_PLIES && !chess.isGameOver(); ++ply) {
    const moves = chess.moves({ verbose: true });
    // Prefer promotions and captures now and then so that the games reach them.
    const special = moves.filter((m) => m.promotion || m.captured);
    const pool = special.length && random() < 0.3 ? special : moves;
    const move = pool[Math.floor(random() * pool.length)];
    chess.move(move);
    out.push(`${move.from}${move.to}${move.promotion ?? ''} ${fen4(chess, move)}`);
  }
  out.push('end');
}
console.log(out.join('\n'));
