// The cursor table.
#include "platform/TCursorTable.h"

#include <QPixmap>

namespace vqplatform {

// Keeps cursors by index and builds a QCursor from an entry on request. SetShape and SetImage
// replace an entry whole, so an index holds either a shape or an image. Cursor tells the two apart
// by whether the entry's Image is null.
TCursorTable::TCursorTable() {
    const std::pair<int, Qt::CursorShape> standard[] = {
        {0, Qt::ArrowCursor},       {-1, Qt::BlankCursor},      {-2, Qt::ArrowCursor},
        {-3, Qt::CrossCursor},      {-4, Qt::IBeamCursor},      {-5, Qt::SizeAllCursor},
        {-6, Qt::SizeBDiagCursor},  {-7, Qt::SizeVerCursor},    {-8, Qt::SizeFDiagCursor},
        {-9, Qt::SizeHorCursor},    {-10, Qt::UpArrowCursor},   {-11, Qt::WaitCursor},
        {-12, Qt::DragMoveCursor},  {-13, Qt::ForbiddenCursor}, {-14, Qt::SplitHCursor},
        {-15, Qt::SplitVCursor},    {-16, Qt::DragCopyCursor},  {-17, Qt::BusyCursor},
        {-18, Qt::ForbiddenCursor}, {-19, Qt::BusyCursor},
    };
    for (const auto& [index, shape] : standard) SetShape(index, shape);
}

void TCursorTable::SetShape(int index, Qt::CursorShape shape) {
    entries_[index] = TEntry{shape, QImage(), QPoint()};
}

void TCursorTable::SetImage(int index, const QImage& image, QPoint hotSpot) {
    if (image.isNull()) {
        // Has is false from here on and Cursor gives the arrow, even for an index the constructor
        // filled.
        entries_.erase(index);
        return;
    }
    entries_[index] = TEntry{Qt::BitmapCursor, image, hotSpot};
}

QImage TCursorTable::Image(int index) const {
    const auto it = entries_.find(index);
    return it == entries_.end() ? QImage() : it->second.Image;
}

// A shape entry and an empty index both give (0, 0).
QPoint TCursorTable::HotSpot(int index) const {
    const auto it = entries_.find(index);
    return it == entries_.end() ? QPoint() : it->second.HotSpot;
}

QCursor TCursorTable::Cursor(int index) const {
    const auto it = entries_.find(index);
    if (it == entries_.end()) return QCursor(Qt::ArrowCursor);
    if (it->second.Image.isNull()) return QCursor(it->second.Shape);
    // The pixmap is made anew on each call; unlike the stored QImage, it needs the application
    // object.
    return QCursor(QPixmap::fromImage(it->second.Image), it->second.HotSpot.x(), it->second.HotSpot.y());
}

// Built on the first call and shared by the whole program.
TCursorTable& Cursors() {
    static TCursorTable table;
    return table;
}

}  // namespace vqplatform
