// A developer's tool: draws the small controls on one sheet, offscreen, and
// writes it as a PNG: the About form with the title picture, decimal spin
// edits (plain, limited, read-only), a panel with a paint event, the number
// dialog with OK disabled, and the sample game's board and notation list
// after stepping forward to the end.
//
//   controls_demo --png out.png
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "chess/TextStyles.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/TDrawPanel.h"
#include "views/TFractionSpinEdit.h"
#include "views/TSpinDialog.h"
#include "views/TdlgAbout.h"
#include "views/VisualGamerBoard.h"

namespace {

using namespace vqviews;
using namespace vqplatform;

// Takes y as the top of the line and adds 12 because drawText wants the baseline: y = 8 puts it at
// 20. The painter keeps this bold font and black pen afterwards, so a caller that needs others
// must set them itself.
void Heading(QPainter& p, int x, int y, const char* text) {
    QFont font(QStringLiteral("Liberation Sans"), 9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(x, y + 12, QString::fromLatin1(text));
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc != 3 || std::string(argv[1]) != "--png") {
        std::fprintf(stderr, "usage: controls_demo --png out.png\n");
        return 2;
    }
    EnsureApplication();
    // The styles are reset before their metrics are built, and the metrics are freed only after
    // the block that holds the list has ended.
    vqchess::ResetTextStyles();
    BuildStyleMetrics();
    QImage sheet(1000, 700, QImage::Format_RGB32);
    sheet.fill(QColor(236, 233, 216));
    QPainter p(&sheet);

    Heading(p, 8, 8, "About form (\"COURSE\", 515 x 290)");
    TdlgAbout about;
    about.LoadPicture();
    // grab() renders the widget into a pixmap without a window being shown.
    p.drawPixmap(8, 28, about.grab());

    Heading(p, 540, 8, "Decimal spin edits");
    const struct {
        const char* caption;
        double min, max, value;
        int decimals;
        bool readOnly;
    } edits[] = {
        {"1.5, 2 decimals", 0, 0, 1.5, 2, false},
        {"123.456: 5 digits", 0, 0, 123.456, 2, false},
        {"0.2, minimum 0.5", 0.5, 0, 0.2, 2, false},
        {"3 decimals, read-only", 0, 0, 0.125, 3, true},
    };
    int y = 28;
    for (const auto& e : edits) {
        TFractionSpinEdit edit;
        edit.resize(100, 24);
        // Limits and decimals go in before the value, so they are already in force when SetValue
        // runs.
        edit.SetMinValue(e.min);
        edit.SetMaxValue(e.max);
        edit.SetDecimals(e.decimals);
        edit.SetValue(e.value);
        edit.setReadOnly(e.readOnly);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        p.drawText(540, y + 10, QString::fromLatin1(e.caption));
        p.drawPixmap(540, y + 14, edit.grab());
        // Four rows of 48 pixels from 28 leave y at 220, where the next heading goes.
        y += 48;
    }

    Heading(p, 540, y, "Panel with a paint event");
    TDrawPanel panel;
    panel.SetBounds(0, 0, 200, 60);
    // Must be set before the Repaint below. It draws in the panel's own coordinates: at 200 x 60
    // the ellipse fills 10 to 190 across and 10 to 50 down.
    panel.OnPaint = [](TDrawPanel& sender, TCanvas& canvas) {
        canvas.Pen = TPen{clNavy, 2};
        canvas.Brush = TBrush{clYellow, TBrushStyle::bsSolid};
        canvas.Ellipse(TRect{10, 10, sender.Width() - 10, sender.Height() - 10});
        // With a clear brush the text leaves the yellow behind it visible.
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.TextOut(70, 22, "OnPaint");
    };
    panel.Repaint();
    p.drawImage(540, y + 20, panel.Screen().Image());

    Heading(p, 8, 350, "Sample game: board and list after StepForwardAnimated to the end");
    {
        // The list is given the board's address, so the board is declared first and outlives it.
        TBoardGrid board;
        board.SetBmpSize(bms32);
        TChessList list;
        list.SetBounds(0, 0, 420, 300);
        EstimationGamer* holder = nullptr;
        list.BuildSampleGame(holder, &board, true);
        list.ClearSelection();
        // Game and board are both put at the start, so the stepping begins with the two in
        // agreement.
        list.Game()->GoToStart();
        LineToBoard(*list.Game(), board);
        // A pause of 0 makes the wait after each move 0 × 100 ms.
        StepForwardAnimated(&list, &board, 0, 0);
        board.Repaint();
        list.Repaint();
        p.drawImage(8, 370, board.Screen().Image());
        p.drawImage(8 + board.Width() + 8, 370, list.Screen().Image());
    }

    Heading(p, 720, 350, "Enter first move number: \"600\"");
    TSpinDialog dialog;
    dialog.Label1->setText(QStringLiteral("Move number:"));
    dialog.SpinEdit->MinValue = 1;
    dialog.SpinEdit->MaxValue = 500;
    // Above the maximum of 500 set just before, which is the case the sheet is meant to show.
    dialog.SpinEdit->setText(QStringLiteral("600"));
    p.drawPixmap(720, 370, dialog.grab());
    // Painting on the sheet must be finished before the image is saved.
    p.end();
    FreeStyleMetrics();
    if (!sheet.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "controls_demo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
