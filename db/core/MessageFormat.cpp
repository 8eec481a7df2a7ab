// Formatting of message texts with printf-style conversions.
#include "db/core/MessageFormat.h"

#include <cctype>

namespace vqdb {
namespace {

// Expands printf-style text from typed arguments. FormatText copies plain characters and at a '%'
// lets Parse read the flags, width, precision, length and conversion into this struct and move the
// index past them. Convert then renders the next argument, keeping sign and digits apart so that
// zeros can go between them. It looks at the argument's kind before the conversion letter, so text
// given to a numeric conversion is still printed as text.
struct TConversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    bool wide = false;  // 64-bit length
    char conversion = 0;
};

std::string Digits(std::uint64_t value, unsigned radix, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The test comes last so that 0 gives one digit instead of an empty string.
    do {
        out.insert(out.begin(), digits[value % radix]);
        value /= radix;
    } while (value);
    return out;
}

std::string Convert(const TConversion& conv, const TFormatArg& arg) {
    std::string sign;
    std::string body;
    const bool numeric = conv.conversion != 's' && conv.conversion != 'c';
    if (arg.kind() == TFormatArg::kText) {
        body = arg.text();
        if (conv.conversion == 's' && conv.precision >= 0 && body.size() > std::size_t(conv.precision))
            body.resize(conv.precision);
    } else if (conv.conversion == 'c') {
        body.assign(1, static_cast<char>(arg.AsUnsigned()));
    } else if (conv.conversion == 's') {
        body = arg.kind() == TFormatArg::kSigned ? std::to_string(arg.AsSigned())
                                                 : std::to_string(arg.AsUnsigned());
    } else if (conv.conversion == 'd' || conv.conversion == 'i') {
        // Without a 64-bit length only the low 32 bits count: 4294967295 under %d prints -1.
        std::int64_t v = conv.wide ? arg.AsSigned() : static_cast<std::int32_t>(arg.AsSigned());
        if (v < 0) sign = "-";
        // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
        // signed type.
        body = Digits(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), 10, false);
    } else {
        std::uint64_t v = conv.wide ? arg.AsUnsigned() : static_cast<std::uint32_t>(arg.AsUnsigned());
        const unsigned radix = conv.conversion == 'u' ? 10 : 16;
        body = Digits(v, radix, conv.conversion == 'X');
    }
    // For numbers the precision is a least count of digits, the sign not included: -5 under %.2i
    // gives -05.
    if (numeric && arg.kind() != TFormatArg::kText && conv.precision >= 0 &&
        body.size() < std::size_t(conv.precision))
        body.insert(0, conv.precision - body.size(), '0');
    std::size_t size = sign.size() + body.size();
    if (size >= std::size_t(conv.width)) return sign + body;
    const std::size_t pad = conv.width - size;
    if (conv.left) return sign + body + std::string(pad, ' ');
    // Zeros go after the sign, so -42 under %05d gives -0042. A precision turns the flag off: 7
    // under %6.3d gives three spaces and 007.
    if (conv.zero && numeric && conv.precision < 0) return sign + std::string(pad, '0') + body;
    return std::string(pad, ' ') + sign + body;
}

// Parses the conversion after the '%' at `i`; gives false when it is not one.
bool Parse(std::string_view f, std::size_t& i, TConversion& conv) {
    // Stops once the value reaches 10000, so the result is at most 99999 and cannot overflow.
    // Without digits it gives 0, so "%.s" has precision 0 and prints no text.
    auto number = [&](int& out) {
        out = 0;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && out < 10000)
            out = out * 10 + (f[i++] - '0');
    };
    for (; i < f.size() && (f[i] == '-' || f[i] == '0'); ++i) (f[i] == '-' ? conv.left : conv.zero) = true;
    number(conv.width);
    if (i < f.size() && f[i] == '.') {
        ++i;
        number(conv.precision);
    }
    if (f.substr(i, 3) == "I64") {
        conv.wide = true;
        i += 3;
    } else if (f.substr(i, 2) == "ll") {
        conv.wide = true;
        i += 2;
    } else if (i < f.size() && (f[i] == 'l' || f[i] == 'h')) {
        ++i;
    }
    if (i >= f.size()) return false;
    conv.conversion = f[i++];
    return std::string_view("diuxXcs").find(conv.conversion) != std::string_view::npos;
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args) {
    std::string out;
    out.reserve(format.size() + 32);
    const TFormatArg* next = args.begin();
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (format.substr(i, 2) == "%%") {
            out += '%';
            i += 2;
            continue;
        }
        const std::size_t start = i++;
        TConversion conv;
        if (!Parse(format, i, conv)) {
            // Parse has already moved the index, so the copy covers just what it read, and no
            // argument is used up.
            out += format.substr(start, i - start);
            continue;
        }
        if (next != args.end()) out += Convert(conv, *next++);
    }
    return out;
}

}  // namespace vqdb
