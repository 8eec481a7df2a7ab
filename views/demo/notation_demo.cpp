// A developer's tool: the notation list as the program shows it. Draws the
// sample game with its diagram in a 420-pixel list beside its board, 2...e6
// selected and 2.e3 marked, and below them a row per text style 1-7 with
// every annotation sign of the figurine font; writes the picture as a PNG.
//
//   notation_demo --png out.png
#include <QImage>
#include <cstdio>
#include <string>

#include "chess/TextStyles.h"
#include "platform/FigurineCodec.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--png") {
        std::fprintf(stderr, "usage: notation_demo --png out.png\n");
        return 2;
    }
    vqplatform::EnsureApplication();
    vqchess::ResetTextStyles();
    vqviews::BuildStyleMetrics();
    {
        vqviews::TBoardGrid board;
        board.SetBmpSize(vqviews::bms32);
        vqviews::TChessList list;
        list.SetBounds(0, 0, 420, 300);
        vqviews::EstimationGamer* holder = nullptr;
        list.BuildSampleGame(holder, &board, true);
        list.SelectAddress(12);
        list.ToggleMoveMark();
        list.SelectAddress(19);
        board.Repaint();
        list.Repaint();

        // Every code of the table, once per style.
        std::string codes;
        for (int code = 128; code < 256; ++code)
            if (!vqplatform::FigurineSign(static_cast<std::uint8_t>(code)).isEmpty()) {
                codes += static_cast<char>(code);
                codes += ' ';
            }
        const int rowHeight = 28;
        const int top = std::max(board.Height(), list.Height()) + 8;
        const int width = board.Width() + 8 + list.Width();
        vqplatform::TBitmap picture(std::max(width, 760), top + 7 * rowHeight + 8);
        vqplatform::TCanvas& canvas = picture.Canvas();
        canvas.Brush.Color = vqplatform::MakeColor(255, 255, 255);
        canvas.FillRect({0, 0, picture.Width(), picture.Height()});
        canvas.Draw(0, 0, board.Screen());
        canvas.Draw(board.Width() + 8, 0, list.Screen());
        for (int style = 1; style <= 7; ++style) {
            const int y = top + (style - 1) * rowHeight;
            const std::string text = vqchess::MakeStyledText(static_cast<std::uint8_t>(style), 1,
                                                             std::to_string(style) + "  " + codes);
            vqviews::DrawStyledText(4, y, text, false, {4, y, picture.Width(), y + rowHeight},
                                    vqplatform::MakeColor(255, 255, 255), 0, canvas);
        }
        if (!picture.SaveToFile(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "notation_demo: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    vqviews::FreeStyleMetrics();
    return 0;
}
