// A developer's tool: draws a board as the program shows it. Offscreen it
// writes the back buffer as a PNG; with --show it opens a real window,
// grabs the screen after the first paint and, with --check, compares a few
// pixels of the screen with the back buffer (exit status 1 on a mismatch).
//
//   board_demo [--fen F] [--markers T] [--size 0..8] [--bg bw|color|wood|marble]
//              [--set 0|1] [--painting simple|wood|marble] [--inverted]
//              [--png out.png] [--show] [--screenshot shot.png] [--check]
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/TApplication.h"
#include "views/TBitmapCache.h"
#include "views/TBoardGrid.h"

namespace {

using namespace vqviews;

// The command line as values: Parse fills it, main applies it to the board, and Show reads
// Screenshot and Check. An empty Fen, Markers, Png or Screenshot means that step is skipped, so a
// run without arguments draws the board and writes no file. Screenshot and Check have an effect
// only together with Show.
struct TOptions {
    std::string Fen;
    std::string Markers;
    // Holds the digit Parse accepted; main casts it to TBMPSize.
    int Size = bms32;
    TBoardBackground Background = bbgWood;
    int Set = 0;
    TBoardPiecePainting Painting = PPSimple;
    bool Inverted = false;
    std::string Png;
    bool Show = false;
    std::string Screenshot;
    bool Check = false;
};

// Returns the exit status 2, so main can return the call directly. A FEN that cannot be read also
// ends with 2, while 1 stands for failures once the board is drawn.
int Usage() {
    std::fprintf(stderr,
                 "usage: board_demo [--fen F] [--markers T] [--size 0..8] [--bg bw|color|wood|marble]\n"
                 "                  [--set 0|1] [--painting simple|wood|marble] [--inverted]\n"
                 "                  [--png out.png] [--show] [--screenshot shot.png] [--check]\n");
    return 2;
}

// Walks the arguments once and returns false at the first unknown option, missing value or bad
// value. The options may then be partly filled, so main must not use them after a false result. A
// repeated option keeps its last value.
bool Parse(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves i onto the value, and the loop's own ++i then steps to the next option. It may run
        // once per option and only after hasValue is known to be true, which is why options that
        // test their value copy it into v first.
        const auto value = [&]() { return std::string(argv[++i]); };
        if (a == "--inverted") {
            o.Inverted = true;
        } else if (a == "--show") {
            o.Show = true;
        } else if (a == "--check") {
            o.Check = true;
        } else if (!hasValue) {
            // The plain flags are tested above, so they may stand last. Whatever gets this far
            // needs another argument after it.
            return false;
        } else if (a == "--fen") {
            o.Fen = value();
        } else if (a == "--markers") {
            o.Markers = value();
        } else if (a == "--size") {
            const std::string v = value();
            // The length is tested first, so an empty value never reaches v[0], and "12" is
            // refused instead of being read as 1.
            if (v.size() != 1 || v[0] < '0' || v[0] > '8') return false;
            o.Size = v[0] - '0';
        } else if (a == "--bg") {
            const std::string v = value();
            // The index found here is cast to TBoardBackground, so the order must follow the
            // enumerators: "marble" gives 3. With no match k stays -1 and the option is refused.
            static const char* const names[] = {"bw", "color", "wood", "marble"};
            int k = -1;
            for (int n = 0; n < 4; ++n)
                if (v == names[n]) k = n;
            if (k < 0) return false;
            o.Background = static_cast<TBoardBackground>(k);
        } else if (a == "--set") {
            const std::string v = value();
            if (v != "0" && v != "1") return false;
            o.Set = v[0] - '0';
        } else if (a == "--painting") {
            const std::string v = value();
            // The order must follow TBoardPiecePainting in the same way: "wood" gives 1.
            static const char* const names[] = {"simple", "wood", "marble"};
            int k = -1;
            for (int n = 0; n < 3; ++n)
                if (v == names[n]) k = n;
            if (k < 0) return false;
            o.Painting = static_cast<TBoardPiecePainting>(k);
        } else if (a == "--png") {
            o.Png = value();
        } else if (a == "--screenshot") {
            o.Screenshot = value();
        } else {
            return false;
        }
    }
    return true;
}

// Compares the screen under the window with the back buffer at the centre
// and a corner of the four corner cells and of d4 and e4.
bool CheckPixels(TBoardGrid& board, const QImage& screen, QPoint origin) {
    const QImage& buffer = board.Screen().Image();
    bool ok = true;
    const int last = board.ColCount() - 1;
    const int bottom = board.RowCount() - 1;
    // Column and row from the top left, so row 4 is the fourth rank when row 0 is the eighth.
    const QPoint cells[] = {{0, 0}, {last, 0}, {0, bottom}, {last, bottom}, {3, 4}, {4, 4}};
    for (const QPoint cell : cells) {
        const vqplatform::TRect r = board.CellRect(cell.x(), cell.y());
        // One pixel inside the corner and the middle: a 32-pixel cell at (0, 0) is probed at (1,
        // 1) and (16, 16).
        for (const QPoint at :
             {QPoint(r.Left + 1, r.Top + 1), QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2)}) {
            // The mask drops the alpha byte, so only red, green and blue are compared.
            const QRgb want = buffer.pixel(at) & 0xFFFFFF;
            const QPoint s = origin + at;
            // A point outside the grabbed image gets 0x1000000, one above the largest 24-bit
            // colour, so it counts as a mismatch and is never read.
            const QRgb got = screen.valid(s) ? screen.pixel(s) & 0xFFFFFF : 0x1000000;
            if (got != want) {
                std::fprintf(
                    stderr,
                    "board_demo: pixel (%d, %d) of the board is #%06X on the screen, #%06X in the buffer\n",
                    at.x(), at.y(), got, want);
                // The loop goes on after a mismatch, so one run reports every differing point.
                ok = false;
            }
        }
    }
    return ok;
}

int Show(TBoardGrid& board, const TOptions& o) {
    QWidget* w = board.Widget();
    w->setWindowTitle(QStringLiteral("board_demo"));
    w->move(0, 0);
    w->show();
    // Wait for the window to be mapped and painted once.
    QElapsedTimer timer;
    timer.start();
    // Waits at least 500 ms even if the board is painted sooner, and at most 5 seconds. When the
    // time is up the grab goes ahead anyway.
    while (timer.elapsed() < 5000 && (!w->isVisible() || board.Invalid() || timer.elapsed() < 500))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "board_demo: no screen\n");
        return 1;
    }
    // Window 0 is the whole screen, so board points need the window's origin added before they can
    // be looked up in this image.
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (!o.Screenshot.empty() && !shot.save(QString::fromStdString(o.Screenshot))) {
        std::fprintf(stderr, "board_demo: cannot write %s\n", o.Screenshot.c_str());
        return 1;
    }
    // The origin is asked for and not taken as (0, 0), because a title bar or frame can push the
    // board away from the corner the window was moved to.
    if (o.Check && !CheckPixels(board, shot, w->mapToGlobal(QPoint(0, 0)))) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!Parse(argc, argv, o)) return Usage();
    vqplatform::EnsureApplication();
    // The piece set belongs to the shared bitmap cache, not to the board, and is chosen before
    // anything is drawn.
    BitmapCache().SetPieceSet(o.Set);
    TBoardGrid board;
    if (!o.Fen.empty()) {
        vqchess::TChessPosition position;
        if (!position.ReadFEN(o.Fen)) {
            std::fprintf(stderr, "board_demo: not a FEN: %s\n", o.Fen.c_str());
            return 2;
        }
        board.SetPosition(position);
    }
    board.SetBmpSize(static_cast<TBMPSize>(o.Size));
    board.SetBGType(o.Background);
    board.SetPiecePainting(o.Painting);
    board.SetInverted(o.Inverted);
    if (!o.Markers.empty()) {
        board.SetMarkersShow(true);
        board.SetMarkersText(o.Markers);
    }
    // Brings the back buffer up to date with the settings above; the PNG is saved from that
    // buffer, so no window is needed for it.
    board.Repaint();
    if (!o.Png.empty() && !board.Screen().SaveToFile(QString::fromStdString(o.Png))) {
        std::fprintf(stderr, "board_demo: cannot write %s\n", o.Png.c_str());
        return 1;
    }
    return o.Show ? Show(board, o) : 0;
}
