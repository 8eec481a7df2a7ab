// Output of a UCI chess program from outside, through the child's real pipe:
// a shell child writes the input's first part, "uciok" and "readyok" lines,
// then the second part (the 16-bit lead gives the first part's length), and
// reads its input to the end. Promises: no fault, leak or hang; the
// handshake passes (its lines come after whatever the first part holds);
// when the first part holds neither word, the lines read after the
// handshake are the second part's lines, CR of a CR LF end dropped, each
// line up to the bound there and none with a line end in it (a longer line
// may be left out; an unended last line is not a line); every line read as
// "info" or "bestmove" exactly when its first word is that, with moves that
// are single words.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "platform/uci/TUciChild.h"

namespace {

std::string_view FirstWord(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const std::size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool OneWord(const std::string& w) {
    return !w.empty() && w.find_first_of(" \t") == std::string::npos;
}

void Parse(const std::string& line) {
    vqplatform::TUciInfo info;
    if (vqplatform::ParseUciInfo(line, info) != (FirstWord(line) == "info"))
        vqfuzz::Broken("an info line misread");
    for (const std::string& move : info.Pv)
        if (!OneWord(move)) vqfuzz::Broken("a line's move is not one word");
    if (!info.CurrMove.empty() && !OneWord(info.CurrMove)) vqfuzz::Broken("a current move is not one word");
    vqplatform::TUciBestMove best;
    if (vqplatform::ParseUciBestMove(line, best) != (FirstWord(line) == "bestmove"))
        vqfuzz::Broken("a best-move line misread");
    if (!best.Move.empty() && !OneWord(best.Move)) vqfuzz::Broken("a best move is not one word");
}

// The lines of the text as a program's reader must give them.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::TInput in(data, size);
    const std::string first = in.Text(in.Take<std::uint16_t>());
    const std::string second = in.Text(in.Left());
    const std::string output = first + "\nuciok\nreadyok\n" + second;
    const std::string file = vqfuzz::WriteInputFile(
        "output.txt", reinterpret_cast<const std::uint8_t*>(output.data()), output.size());
    for (const std::string& line : Lines(output)) Parse(line);

    vqplatform::TUciChild child;
    try {
        child.Start({"/bin/sh", "-c", "cat \"$0\"; exec cat >/dev/null", file}, std::chrono::seconds(15));
    } catch (const vqplatform::EUciError&) {
        vqfuzz::Broken("the handshake failed");
    }
    std::vector<std::string> read;
    while (const auto line = child.ReadLine(std::chrono::seconds(15))) {
        if (line->find('\n') != std::string::npos) vqfuzz::Broken("a line holds a line end");
        read.push_back(*line);
    }
    if (!child.Ended()) vqfuzz::Broken("the output's end was not seen");
    child.Close(std::chrono::milliseconds(500));
    if (first.find("uciok") != std::string::npos || first.find("readyok") != std::string::npos) return 0;
    std::size_t at = 0;
    for (const std::string& expected : Lines(second)) {
        if (at < read.size() && read[at] == expected) {
            ++at;
        } else if (expected.size() + 2 <= vqplatform::TUciChild::kMaxLine) {
            vqfuzz::Broken("a line was lost or changed");
        }
    }
    if (at != read.size()) vqfuzz::Broken("a line was read that the program did not write");
    return 0;
}
