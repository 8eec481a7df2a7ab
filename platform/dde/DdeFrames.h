// The frames of the conversation layer on the socket. Every frame is
//
//   offset  size  field
//   0       4     length of what follows (type and fields), little-endian,
//                 1 .. kMaxFrame
//   4       1     type (TFrameType)
//   5       ...   fields: numbers as 4 bytes little-endian, texts and data
//                 as a 4-byte length and the bytes
//
// and the fields of each type are, in order:
//   fConnect     service text, topic text
//   fConnectAck  accepted (number, 0 or 1)
//   fPoke        id, item text, format, data
//   fAdvStart    id, item text, format
//   fAdvStop     id, item text, format
//   fAck         id, flags (DDE_FACK when done)
//   fAdvData     item text, format, data
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqplatform {

inline constexpr std::size_t kMaxFrame = 64 * 1024;

enum TFrameType : std::uint8_t {
    fConnect = 1,
    fConnectAck = 2,
    fPoke = 3,
    fAdvStart = 4,
    fAdvStop = 5,
    fAck = 6,
    fAdvData = 7,
};

struct TFrame {
    std::uint8_t Type = 0;
    std::uint32_t Id = 0;
    std::uint32_t Format = 0;  // fConnectAck: accepted; fAck: flags
    std::string Text1;         // service, item
    std::string Text2;         // topic
    std::string Data;
};

// The bytes of a frame; empty when it would exceed kMaxFrame.
std::string EncodeFrame(const TFrame& frame);

enum class TFrameRead { Frame, Incomplete, Malformed };
// Reads the frame at the start of `bytes`: its length in `used`. A length
// outside 1 .. kMaxFrame, an unknown type or fields that do not fill the
// frame exactly are malformed.
TFrameRead DecodeFrame(std::string_view bytes, TFrame& frame, std::size_t& used);

}  // namespace vqplatform
