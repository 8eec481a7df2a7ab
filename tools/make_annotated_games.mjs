// Writes gamemodule/tests/data/annotated_games.pgn: seeded random legal games
// from the initial position as PGN of today, with nested variations, comments
// (UTF-8 text, engine output, clock marks, comments before the first move and
// before a variation's first move) and NAGs, as a reference for reading and
// writing game text against an outside PGN reader. Run once; the output is
// checked in.
//
//   npm install --prefix /tmp/annotated chess.js@1.4.0
//   NODE_PATH=/tmp/annotated/node_modules node tools/make_annotated_games.mjs > gamemodule/tests/data/annotated_games.pgn
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Chess } = require('chess.js');

const GAMES = 60;
const MAX_PLIES = 70;
const MAX_DEPTH = 3;
const SEED = 3714;

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const random = mulberry32(SEED);
const pick = (list) => list[Math.floor(random() * list.length)];

const NAGS = [1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 18, 19, 22, 23, 32, 36, 40, 44, 45, 132, 146, 201];
const COMMENTS = [
  'Réti',
  'Nimzowitsch–Larsen Attack',
  'Испанская партия',
  'Ферзевый гамбит, 1–0',
  'Lasker’s idea',
  'only move',
  'White is better',
  '+0.25/10 1.0s',
  '-1.40/18 12s',
  '[%clk 0:03:12]',
  '[%eval 0.17] [%clk 0:05:00]',
  'Zugzwang: every move spoils something; the long comment runs on past the end of a line of text',
  'see 12.Nf3',
  'a$b',
];
const LEADS = ['Also possible', 'Alternative:', 'Другой путь'];

// Moves from the position of `chess`, as PGN tokens; `ply` counts from 0 at
// the initial position. Variations replace the move just played.
function line(chess, ply, plies, depth) {
  const tokens = [];
  let numbered = true;
  for (let i = 0; i < plies; ++i) {
    const moves = chess.moves();
    if (moves.length === 0) break;
    const san = pick(moves);
    const white = (ply + i) % 2 === 0;
    if (white || numbered) tokens.push(`${Math.floor((ply + i) / 2) + 1}${white ? '.' : '...'}`);
    tokens.push(san);
    numbered = false;
    chess.move(san);
    const nagCount = random() < 0.25 ? 1 + Math.floor(random() * 2) : 0;
    for (let n = 0; n < nagCount; ++n) tokens.push(`$${pick(NAGS)}`);
    if (random() < 0.15) {
      tokens.push(`{${pick(COMMENTS)}}`);
      numbered = true;
    }
    if (depth < MAX_DEPTH && random() < 0.12 / (depth + 1)) {
      const variations = 1 + Math.floor(random() * 2);
      const after = chess.fen();
      chess.undo();
      for (let v = 0; v < variations; ++v) {
        const branch = new Chess(chess.fen());
        const lead = random() < 0.3 ? [`{${pick(LEADS)}}`] : [];
        tokens.push('(', ...lead, ...line(branch, ply + i, 1 + Math.floor(random() * 6), depth + 1), ')');
      }
      chess.load(after);
      numbered = true;
    }
  }
  return tokens;
}

const out = [`% ${GAMES} generated annotated games, seed ${SEED}; made by tools/make_annotated_games.mjs (npm chess.js 1.4.0)`];
for (let g = 0; g < GAMES; ++g) {
  const chess = new Chess();
  const tokens = random() < 0.3 ? [`{${pick(COMMENTS)}}`] : [];
  tokens.push(...line(chess, 0, 1 + Math.floor(random() * MAX_PLIES), 0));
  const result = pick(['1-0', '0-1', '1/2-1/2', '*']);
  out.push(
    `[Event "Generated ${g + 1}"]`,
    '[Site "?"]',
    '[Date "2026.12.14"]',
    `[Round "${g + 1}"]`,
    '[White "Réti, Richard"]',
    '[Black "Нимцович, Арон"]',
    `[Result "${result}"]`,
    '',
  );
  // Lines of at most 79 characters, broken between tokens (never inside a comment).
  let text = '';
  const lines = [];
  for (const token of [...tokens, result]) {
    if (text && text.length + 1 + token.length > 79) {
      lines.push(text);
      text = '';
    }
    text = text ? `${text} ${token}` : token;
  }
  lines.push(text, '');
  out.push(...lines);
}
process.stdout.write(out.join('\n'));
