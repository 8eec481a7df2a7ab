// Encoding and decoding the layer's frames.
#include "platform/dde/DdeFrames.h"

#include "base/ByteOrder.h"

namespace vqplatform {

namespace {

void PutNumber(std::string& out, std::uint32_t value) {
    std::uint8_t b[4];
    vqbytes::StoreLE32(b, value);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// The length goes first, so a text may hold any byte, zero included: "VQ" takes 4 + 2 = 6 bytes.
void PutText(std::string& out, const std::string& text) {
    PutNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads fields in order from one frame. The position stays within the bytes, so the subtraction in
// the length tests cannot wrap. After a failed read the position may already be past the length,
// so the caller must give up on the frame.
class TFieldReader {
public:
    explicit TFieldReader(std::string_view bytes) : bytes_(bytes) {}
    bool Number(std::uint32_t& value) {
        if (bytes_.size() - at_ < 4) return false;
        value = vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(bytes_.data() + at_));
        at_ += 4;
        return true;
    }
    bool Text(std::string& text) {
        std::uint32_t n = 0;
        if (!Number(n) || bytes_.size() - at_ < n) return false;
        text.assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::string EncodeFrame(const TFrame& frame) {
    // The type byte counts towards the length: an fAck has a body of 1 + 4 + 4 = 9 bytes and is 13
    // bytes on the socket.
    std::string body(1, static_cast<char>(frame.Type));
    switch (frame.Type) {
        case fConnect:
            PutText(body, frame.Text1);
            PutText(body, frame.Text2);
            break;
        case fConnectAck:
            PutNumber(body, frame.Format);
            break;
        case fPoke:
            PutNumber(body, frame.Id);
            PutText(body, frame.Text1);
            PutNumber(body, frame.Format);
            PutText(body, frame.Data);
            break;
        case fAdvStart:
        case fAdvStop:
            PutNumber(body, frame.Id);
            PutText(body, frame.Text1);
            PutNumber(body, frame.Format);
            break;
        case fAck:
            PutNumber(body, frame.Id);
            PutNumber(body, frame.Format);
            break;
        case fAdvData:
            PutText(body, frame.Text1);
            PutNumber(body, frame.Format);
            PutText(body, frame.Data);
            break;
        default:
            // An unknown type gives the same empty result as a frame that is too large.
            return {};
    }
    if (body.size() > kMaxFrame) return {};
    std::string out;
    PutNumber(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

TFrameRead DecodeFrame(std::string_view bytes, TFrame& frame, std::size_t& used) {
    if (bytes.size() < 4) return TFrameRead::Incomplete;
    const std::uint32_t length = vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    // Tested before waiting for the body, so an impossible length is refused at once instead of
    // leaving the reader waiting for bytes.
    if (length < 1 || length > kMaxFrame) return TFrameRead::Malformed;
    if (bytes.size() - 4 < length) return TFrameRead::Incomplete;
    frame = TFrame{};
    frame.Type = static_cast<std::uint8_t>(bytes[4]);
    // The reader sees this frame's fields only, so a wrong inner length cannot reach into the next
    // frame. The length is at least 1 here, so length - 1 does not wrap.
    TFieldReader r(bytes.substr(5, length - 1));
    bool ok = false;
    switch (frame.Type) {
        case fConnect:
            ok = r.Text(frame.Text1) && r.Text(frame.Text2);
            break;
        case fConnectAck:
            ok = r.Number(frame.Format);
            break;
        case fPoke:
            ok = r.Number(frame.Id) && r.Text(frame.Text1) && r.Number(frame.Format) && r.Text(frame.Data);
            break;
        case fAdvStart:
        case fAdvStop:
            ok = r.Number(frame.Id) && r.Text(frame.Text1) && r.Number(frame.Format);
            break;
        case fAck:
            ok = r.Number(frame.Id) && r.Number(frame.Format);
            break;
        case fAdvData:
            ok = r.Text(frame.Text1) && r.Number(frame.Format) && r.Text(frame.Data);
            break;
        default:
            break;
    }
    // Left-over bytes are as wrong as missing ones. On this path the frame may be partly filled
    // and the used count is left untouched.
    if (!ok || !r.AtEnd()) return TFrameRead::Malformed;
    used = 4 + length;
    return TFrameRead::Frame;
}

}  // namespace vqplatform
