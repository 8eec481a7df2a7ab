// A recorded page: the list of canvas calls (font, pen, brush, text bytes at
// a point, line, rectangle, fill, clip) in printer pixels, with the page's
// size and resolution. Pages are saved to and loaded from spool files:
//
//   header (32 bytes, little-endian)
//   offset size field
//        0    4 magic "VQPG"
//        4    2 version (1)
//        6    2 header size (32)
//        8    4 width in pixels
//       12    4 height in pixels
//       16    4 horizontal pixels per inch
//       20    4 vertical pixels per inch
//       24    4 record count
//       28    4 bytes of records that follow
//   then each record: tag (1 byte), payload length (4 bytes), payload
//     Font      size i32, charset u8, style u8, colour u32, name bytes
//     Pen       colour u32, width i32, style u8
//     Brush     colour u32, style u8
//     Text      x i32, y i32, text bytes
//     Line, Rectangle, Fill, Clip   four i32
//     NoClip    nothing
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vqprint {

class ESpoolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TPageOp : std::uint8_t { Font = 1, Pen, Brush, Text, Line, Rectangle, Fill, Clip, NoClip };

struct TPageItem {
    TPageOp Op = TPageOp::NoClip;
    std::int32_t A = 0, B = 0, C = 0, D = 0;  // size/x/left..., width, ...
    std::uint32_t Color = 0;
    std::uint8_t Style = 0;
    std::uint8_t CharSet = 0;
    std::string Text;  // font name or text bytes

    bool operator==(const TPageItem&) const = default;
};

struct TSpoolHeader {
    char Magic[4];
    std::uint16_t Version;
    std::uint16_t HeaderSize;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t DpiX;
    std::int32_t DpiY;
    std::uint32_t Count;
    std::uint32_t Bytes;
};
static_assert(sizeof(TSpoolHeader) == 32);

struct TPageRecord {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t DpiX = 300;
    std::int32_t DpiY = 300;
    std::vector<TPageItem> Items;

    bool operator==(const TPageRecord&) const = default;

    std::string Serialize() const;
    // Throws ESpoolError naming what is damaged.
    static TPageRecord Parse(std::string_view bytes);
};

}  // namespace vqprint
