// Windows-1251 to Unicode: the upper half of the code page as a table; 0x98,
// which the code page leaves unassigned, maps to U+0098.
#include "platform/AnsiText.h"

#include <array>
#include <cstdint>

namespace vqplatform {
namespace {

// Converts text between Windows-1251 and QString one character at a time. Both directions share
// the same split: ASCII passes through, 0xC0..0xFF is an offset into the Cyrillic block at U+0410,
// and the 64 codes from 0x80 go through this table, read by index one way and searched the other.
// The table holds no value twice, so every byte survives a round trip.
constexpr std::array<char16_t, 64> kUpper80 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t ToUnicode(std::uint8_t b) {
    if (b < 0x80) return b;
    // For example 0xE0 gives 0x0410 + 0x20 = U+0430.
    if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kUpper80[b - 0x80];
}

}  // namespace

QString FromAnsi(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) out.append(QChar(ToUnicode(static_cast<std::uint8_t>(c))));
    return out;
}

std::string ToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar qc : text) {
        const char16_t u = qc.unicode();
        // Stays when no branch below matches; a character stored as two UTF-16 units yields two of
        // them.
        char byte = '?';
        if (u < 0x80) {
            byte = static_cast<char>(u);
        } else if (u >= 0x0410 && u <= 0x044F) {
            byte = static_cast<char>(0xC0 + (u - 0x0410));
        } else {
            for (std::size_t i = 0; i < kUpper80.size(); ++i)
                if (kUpper80[i] == u) {
                    // U+20AC sits at index 8, so it becomes 0x88.
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
        }
        out.push_back(byte);
    }
    return out;
}

}  // namespace vqplatform
