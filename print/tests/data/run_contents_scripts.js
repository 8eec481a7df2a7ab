// Runs the two script bodies of a contents page against a small fake of the
// objects they touch and prints what they did, one line per step.
// Usage: node run_contents_scripts.js <script0.js> <script1.js> <games> <case>
const fs = require("fs");
const vm = require("vm");

const [, , first, second, games, scenario] = process.argv;

function makeContext(width) {
    const frames = [{}, {}, {}];
    const options = [];
    for (let i = 0; i < Number(games); i++) options.push({value: "v" + i});
    const context = {
        document: {
            contents: {gamepos: {selectedIndex: 0, options}},
            boardsize: {size: {selectedIndex: 0}},
        },
        parent: {frames},
        screen: {width},
    };
    vm.createContext(context);
    vm.runInContext(fs.readFileSync(first, "utf8"), context);
    return context;
}

function where(c) {
    return c.parent.frames.map((f, i) => `frame${i}=${f.location === undefined ? "-" : f.location}`).join(" ");
}

function forget(c) {
    for (const f of c.parent.frames) delete f.location;
}

const lines = [];
if (scenario === "setgame") {
    const c = makeContext(1200);
    c.SetGame(1);
    lines.push(`SetGame(1) ${where(c)} ngame=${c.ngame}`);
} else if (scenario === "next") {
    const c = makeContext(1200);
    for (let i = 0; i < 3; i++) {
        c.GoNextGame();
        lines.push(`GoNextGame ngame=${c.ngame} index=${c.document.contents.gamepos.selectedIndex}`);
    }
} else if (scenario === "prev") {
    const c = makeContext(1200);
    c.GoPrevGame();
    lines.push(`GoPrevGame ${where(c)} ngame=${c.ngame}`);
} else if (scenario === "board") {
    const c = makeContext(1200);
    c.SetBoardSize(4);
    lines.push(`SetBoardSize(4) frame1=${c.parent.frames[1].location}`);
} else if (scenario === "closing") {
    for (const width of [1200, 900, 640]) {
        const c = makeContext(width);
        c.document.contents.gamepos.selectedIndex = 2;
        forget(c);
        vm.runInContext(fs.readFileSync(second, "utf8"), c);
        lines.push(`width ${width} game=${c.document.contents.gamepos.selectedIndex} ` +
                   `board=${c.document.boardsize.size.selectedIndex}`);
    }
}
console.log(lines.join("\n"));
