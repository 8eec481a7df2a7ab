// The cursor table of the program start.
#include "views/RegisterPieceCursors.h"

#include <string>

namespace vqviews {

namespace {

// Loads the piece cursors at program start: the table gives each name its slots, the loop builds
// the resource names from it, and Load stores the images it finds.
struct TCursorEntry {
    const char* Name;
    int First;
    int Second;  // 0: none
};

constexpr TCursorEntry kEntries[] = {
    {"WP", -20, -30},    {"WB", -22, -32},     {"WN", -21, -31}, {"WR", -23, -33},     {"WQ", -24, -34},
    {"WK", -25, -35},    {"WQUEST", -26, -36}, {"BP", -40, -50}, {"BB", -42, -52},     {"BN", -41, -51},
    {"BR", -43, -53},    {"BQ", -44, -54},     {"BK", -45, -55}, {"BQUEST", -46, -56}, {"EMPTY", -60, -70},
    {"BWQUEST", -61, 0}, {"NULL", -62, 0},     {"NEG", -63, 0},
};

void Load(vqplatform::TResourceStore& store, vqplatform::TCursorTable& cursors, const std::string& name,
          int at) {
    const QImage image = store.LoadImage(name);
    // The hot spot is the image's centre, (16, 16) for a 32-pixel cursor, so the carried piece
    // sits centred on the mouse.
    if (!image.isNull()) cursors.SetImage(at, image, QPoint(image.width() / 2, image.height() / 2));
}

}  // namespace

void RegisterPieceCursors(vqplatform::TResourceStore& store, vqplatform::TCursorTable& cursors) {
    for (const TCursorEntry& e : kEntries) {
        const std::string base = std::string("CUR_") + e.Name;
        Load(store, cursors, base + "_32", e.First);
        // For WP the plain forms go to -20 and -120, the plus forms to -30 and -130.
        Load(store, cursors, base + "_16", e.First - 100);
        // NEG, for example, has no plus forms, so only its two plain ones are loaded.
        if (e.Second != 0) {
            Load(store, cursors, base + "_32_PLUS", e.Second);
            Load(store, cursors, base + "_16_PLUS", e.Second - 100);
        }
    }
    Load(store, cursors, "POINTCURSOR", kPointCursor);
}

}  // namespace vqviews
