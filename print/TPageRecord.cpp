// Writing and checking the spool form of a page.
#include "print/TPageRecord.h"

#include <cstring>

namespace vqprint {
namespace {

constexpr char kMagic[4] = {'V', 'Q', 'P', 'G'};
constexpr std::uint16_t kVersion = 1;

// Writes the lowest byte first whatever the byte order of the machine: 0x12345678 becomes 78 56 34
// 12.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Reads little-endian values from a view, so the bytes must outlive the reader. The reading
// methods do not check for the end themselves: Need must first have confirmed enough bytes for the
// reads that follow.
class TReader {
public:
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Left() const { return bytes_.size() - pos_; }
    void Need(std::size_t n, const char* what) const {
        if (Left() < n) throw ESpoolError(std::string("damaged page spool file: ") + what + " cut short");
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(bytes_[pos_++]); }
    std::uint16_t U16() {
        // The low byte is read in a statement of its own, since the operands of one "|" may be
        // evaluated in either order and the two bytes could change places.
        const std::uint16_t v = static_cast<std::uint16_t>(U8());
        return static_cast<std::uint16_t>(v | (U8() << 8));
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        // The cast comes before the shift, so a top byte of 128 or more does not run into the sign
        // bit of an int.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::string Bytes(std::size_t n) {
        // substr would shorten an overlong request silently while pos_ still moved by n, hence the
        // earlier Need.
        std::string s(bytes_.substr(pos_, n));
        pos_ += n;
        return s;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Size of the part of a payload that has the same length in every record of its kind. Font has 4 +
// 1 + 1 + 4 = 10 bytes before the name. These numbers must agree with the fields that Serialize
// writes and Parse reads, because both take record lengths from here.
std::size_t FixedPayload(TPageOp op) {
    switch (op) {
        case TPageOp::Font:
            return 10;
        case TPageOp::Pen:
            return 9;
        case TPageOp::Brush:
            return 5;
        case TPageOp::Text:
            return 8;
        case TPageOp::Line:
        case TPageOp::Rectangle:
        case TPageOp::Fill:
        case TPageOp::Clip:
            return 16;
        case TPageOp::NoClip:
            return 0;
    }
    return 0;
}

// Tells which records end in text of free length. That text has no length of its own: it is the
// payload length less the fixed part.
bool HasTail(TPageOp op) {
    return op == TPageOp::Font || op == TPageOp::Text;
}

}  // namespace

// The records are built first, because the header in front of them carries their total size. Field
// order in each case must match the same case in Parse.
std::string TPageRecord::Serialize() const {
    std::string body;
    // Only an estimate to save reallocations; a line record takes 5 + 16 = 21 bytes, and text may
    // need more.
    body.reserve(Items.size() * 24);
    for (const TPageItem& it : Items) {
        body.push_back(static_cast<char>(it.Op));
        // The length leaves out the tag and the length field themselves. A Text item "abc" has 8 +
        // 3 = 11 and takes 16 bytes in all.
        const std::size_t length = FixedPayload(it.Op) + (HasTail(it.Op) ? it.Text.size() : 0);
        Put32(body, static_cast<std::uint32_t>(length));
        switch (it.Op) {
            case TPageOp::Font:
                Put32(body, static_cast<std::uint32_t>(it.A));
                body.push_back(static_cast<char>(it.CharSet));
                body.push_back(static_cast<char>(it.Style));
                Put32(body, it.Color);
                body += it.Text;
                break;
            case TPageOp::Pen:
                Put32(body, it.Color);
                Put32(body, static_cast<std::uint32_t>(it.A));
                body.push_back(static_cast<char>(it.Style));
                break;
            case TPageOp::Brush:
                Put32(body, it.Color);
                body.push_back(static_cast<char>(it.Style));
                break;
            case TPageOp::Text:
                Put32(body, static_cast<std::uint32_t>(it.A));
                Put32(body, static_cast<std::uint32_t>(it.B));
                body += it.Text;
                break;
            case TPageOp::Line:
            case TPageOp::Rectangle:
            case TPageOp::Fill:
            case TPageOp::Clip:
                for (std::int32_t v : {it.A, it.B, it.C, it.D}) Put32(body, static_cast<std::uint32_t>(v));
                break;
            case TPageOp::NoClip:
                break;
        }
    }
    std::string out;
    out.reserve(sizeof(TSpoolHeader) + body.size());
    // The header goes out field by field, not as a copy of the struct, so its byte order is fixed.
    // TSpoolHeader supplies only the size, which the fields below must add up to.
    out.append(kMagic, 4);
    Put16(out, kVersion);
    Put16(out, sizeof(TSpoolHeader));
    for (std::int32_t v : {Width, Height, DpiX, DpiY}) Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(Items.size()));
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    return out;
}

// Rebuilds the page or throws; no partly read page is returned. Each length is checked before the
// bytes it covers are read, as TReader requires.
TPageRecord TPageRecord::Parse(std::string_view bytes) {
    TReader r(bytes);
    // This one check covers memcmp and all header reads up to the record bytes.
    r.Need(sizeof(TSpoolHeader), "header");
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) throw ESpoolError("not a page spool file");
    // Steps over the magic that was compared directly in the view.
    r.Bytes(4);
    if (r.U16() != kVersion) throw ESpoolError("page spool file of an unknown version");
    if (r.U16() != sizeof(TSpoolHeader)) throw ESpoolError("damaged page spool file: header size");
    TPageRecord page;
    page.Width = r.I32();
    page.Height = r.I32();
    page.DpiX = r.I32();
    page.DpiY = r.I32();
    const std::uint32_t count = r.U32();
    const std::uint32_t length = r.U32();
    // The length must match exactly, so a file that was cut off or has something appended is
    // refused before any record is read.
    if (length != r.Left()) throw ESpoolError("damaged page spool file: length differs from the file size");
    // Every record takes at least 5 bytes, so the count is bounded by the size.
    if (count > length / 5) throw ESpoolError("damaged page spool file: record count");
    page.Items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Tag and length together, 1 + 4 bytes.
        r.Need(5, "record");
        TPageItem it;
        const std::uint8_t tag = r.U8();
        // The range is tested on the raw byte, so only declared values are cast to TPageOp and
        // reach the switches.
        if (tag < static_cast<std::uint8_t>(TPageOp::Font) ||
            tag > static_cast<std::uint8_t>(TPageOp::NoClip))
            throw ESpoolError("damaged page spool file: unknown record " + std::to_string(tag));
        it.Op = static_cast<TPageOp>(tag);
        const std::uint32_t size = r.U32();
        r.Need(size, "record");
        const std::size_t fixed = FixedPayload(it.Op);
        // Records with a tail may be longer than the fixed part, others must match it exactly. The
        // lower bound also keeps size - fixed from wrapping below zero: a Font payload of 15
        // leaves a name of 5 bytes, one of 10 an empty name.
        if (size < fixed || (!HasTail(it.Op) && size != fixed))
            throw ESpoolError("damaged page spool file: record length");
        switch (it.Op) {
            case TPageOp::Font:
                it.A = r.I32();
                it.CharSet = r.U8();
                it.Style = r.U8();
                it.Color = r.U32();
                it.Text = r.Bytes(size - fixed);
                break;
            case TPageOp::Pen:
                it.Color = r.U32();
                it.A = r.I32();
                it.Style = r.U8();
                break;
            case TPageOp::Brush:
                it.Color = r.U32();
                it.Style = r.U8();
                break;
            case TPageOp::Text:
                it.A = r.I32();
                it.B = r.I32();
                it.Text = r.Bytes(size - fixed);
                break;
            case TPageOp::Line:
            case TPageOp::Rectangle:
            case TPageOp::Fill:
            case TPageOp::Clip:
                it.A = r.I32();
                it.B = r.I32();
                it.C = r.I32();
                it.D = r.I32();
                break;
            case TPageOp::NoClip:
                break;
        }
        page.Items.push_back(std::move(it));
    }
    // Catches a record count that is too low for the bytes present; a count that is too high
    // already fails in Need.
    if (r.Left() != 0) throw ESpoolError("damaged page spool file: bytes after the last record");
    return page;
}

}  // namespace vqprint
