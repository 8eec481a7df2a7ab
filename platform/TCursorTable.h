// The application's cursor table: cursors by index, as the views address
// them (0 the default, -2 the arrow, the carried pieces at -20 … -163). An
// index holds either a standard shape or an image with its hot spot; the
// QCursor is made when asked for.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <map>

namespace vqplatform {

class TCursorTable {
public:
    // With the standard shapes at 0 … -19.
    TCursorTable();

    void SetShape(int index, Qt::CursorShape shape);
    // A null image empties the index.
    void SetImage(int index, const QImage& image, QPoint hotSpot);
    bool Has(int index) const { return entries_.contains(index); }
    // The image of an image cursor, else a null image.
    QImage Image(int index) const;
    QPoint HotSpot(int index) const;
    // The arrow for an index without a cursor.
    QCursor Cursor(int index) const;

private:
    struct TEntry {
        Qt::CursorShape Shape = Qt::ArrowCursor;
        QImage Image;
        QPoint HotSpot;
    };
    std::map<int, TEntry> entries_;
};

TCursorTable& Cursors();

}  // namespace vqplatform
