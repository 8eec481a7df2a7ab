// Per-move annotations of a game.
#include "chess/TAnt.h"

namespace vqchess {

// Passes edits of a game's annotation records to the buffer FAnn, together with the live offsets
// that tie entries to lists. Record edits here raise FAnnotationsModified before the call, so it
// is set even when a write returns false. Offset 0 means no annotation, and an entry out of range
// yields it too.
std::uint32_t TAnt::GetOffset(int entry) const {
    return entry >= 0 && entry <= LastIndex() ? AnnotationOffset(entry) : 0;
}

void TAnt::SetOffset(int entry, std::uint32_t offset) {
    if (entry >= 0 && entry <= LastIndex() && offset < FAnn.Length())
        LiveOffsets()[static_cast<std::size_t>(entry)] = offset;
}

bool TAnt::WriteRecord(std::uint32_t position, std::uint8_t kind, std::uint32_t length,
                       const std::uint8_t* data) {
    FAnnotationsModified = 1;
    return FAnn.WriteRecord(LiveOffsets(), position, kind, length, data);
}

bool TAnt::AppendTextData(int entry, std::uint8_t kind, std::uint32_t length, const std::uint8_t* data) {
    FAnnotationsModified = 1;
    return FAnn.AppendTextData(LiveOffsets(), Entry32(entry), kind, length, data);
}

void TAnt::DeleteNthTextOfKind(int entry, std::uint32_t n, std::uint8_t kind) {
    FAnnotationsModified = 1;
    FAnn.DeleteNthTextOfKind(LiveOffsets(), Entry32(entry), n, kind);
}

void TAnt::DeleteAnnotation(int entry) {
    FAnnotationsModified = 1;
    FAnn.DeleteAnnotation(LiveOffsets(), Entry32(entry));
}

void TAnt::MergeAnnotations(int entry, int otherEntry, const TAnt& other) {
    FAnnotationsModified = 1;
    FAnn.MergeAnnotations(LiveOffsets(), Entry32(entry), other.FAnn, other.GetOffset(otherEntry));
}

void TAnt::EntriesDeleted(int index, int count) {
    // Index 4 with count 3 visits 6, 5, 4. The entries must still lie within LastIndex(), or
    // HasAnnotation sees offset 0 and skips them.
    for (int entry = index + count - 1; entry >= index; --entry)
        if (HasAnnotation(entry)) DeleteAnnotation(entry);
}

}  // namespace vqchess
