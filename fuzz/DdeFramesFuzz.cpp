// Bytes from the peer of a conversation: the input read as a run of frames
// as the layer reads its socket. Promises: nothing faults; a frame read
// claims no more bytes than were given, and encoding it again gives the
// very bytes it was read from; after a malformed frame nothing more is read.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "platform/dde/DdeFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (;;) {
        vqplatform::TFrame frame;
        std::size_t used = 0;
        const vqplatform::TFrameRead read = vqplatform::DecodeFrame(bytes, frame, used);
        if (read != vqplatform::TFrameRead::Frame) break;
        if (used == 0 || used > bytes.size()) vqfuzz::Broken("a frame claimed bytes it was not given");
        if (vqplatform::EncodeFrame(frame) != bytes.substr(0, used))
            vqfuzz::Broken("a frame does not encode back");
        bytes.remove_prefix(used);
    }
    return 0;
}
