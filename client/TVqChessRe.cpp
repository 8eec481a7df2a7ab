// The notation settings object, evaluation display and engine clean-up.
#include "client/TVqChessRe.h"

#include <unistd.h>

#include "chess/TNotaEval.h"
#include "client/SystemUtils.h"
#include "vq20gm.h"

namespace vqclient {

// Keeps one process-wide settings object and turns stored evaluation annotations into short
// display texts. Constructing the first object publishes it through the static pointer. The
// display code reads that pointer for its two score switches and falls back to numeric scores when
// it is null. The bytes overload decodes and hands over to the record overload, which does the
// formatting. Destruction withdraws the pointer and then deletes engine leftovers.
TVqChessRe* TVqChessRe::global_ = nullptr;

std::string TVqChessRe::DefaultLeftoversFolder() {
    return PrivateTempFolderIfMade();
}

TVqChessRe::TVqChessRe(std::string leftoversFolder) : leftoversFolder_(std::move(leftoversFolder)) {
    SetPGNMarkups(1);
    DefaultStyles = BuildDefaultStyles();
    // A later object leaves the pointer alone, and its destructor does too, so it never becomes
    // the global one, even after the first has gone.
    if (global_ == nullptr) global_ = this;
}

TVqChessRe::~TVqChessRe() {
    if (global_ == this) global_ = nullptr;
    if (!leftoversFolder_.empty()) DeleteEngineLeftovers(leftoversFolder_);
}

void DecodeSymbolForDisplay(int kind, std::span<const std::uint8_t> stored, TEvalDisplay& display,
                            bool firstFlag) {
    DecodeSymbolForDisplay(vqchess::DecodeEvaluationText(kind, stored), display, firstFlag);
}

void DecodeSymbolForDisplay(const vqchess::TEvaluation& e, TEvalDisplay& display, bool firstFlag) {
    display.Score = e.Score;
    display.Percent = e.Percent;
    display.Depth = e.Depth;
    display.Engine = e.Engine.substr(0, 30);
    display.ScoreText = e.ScoreText.substr(0, 15);
    const TVqChessRe* settings = TVqChessRe::Global();
    const bool asNumber =
        settings == nullptr || (firstFlag ? settings->ScoreAsNumberA : settings->ScoreAsNumberB);
    if (asNumber) {
        display.Text = " " + display.ScoreText;
    } else {
        // This replaces the numeric text set above, so ScoreText and Text agree on the sign.
        display.ScoreText =
            vqchess::SignClassToText(vqchess::PercentToSignClass(display.Percent)).substr(0, 15);
        display.Text = display.ScoreText;
    }
    if (!display.Engine.empty()) display.Text += " " + display.Engine;
    // The parts can exceed the limit: 1 blank + 15 score + 1 blank + 30 engine characters make 47,
    // so the last two are cut.
    if (display.Text.size() > 45) display.Text.resize(45);
}

std::string ListItemBeforeHash(int index) {
    return ListItemBeforeHash(index, nullptr);
}

std::string ListItemBeforeHash(int index, const std::vector<std::string>* list) {
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) return {};
    const std::string& item = (*list)[static_cast<std::size_t>(index)];
    const std::size_t hash = item.find('#');
    return hash == std::string::npos ? std::string() : item.substr(0, hash);
}

int DeleteEngineLeftovers(const std::string& folder) {
    int deleted = 0;
    // Only successful unlinks are counted; a file that cannot be removed is passed over and the
    // loop goes on.
    for (const TFoundFile& f : SearchFolder(1, folder, {{"game.*", 0}, {"log.*", 0}}))
        if (::unlink(f.Path.c_str()) == 0) ++deleted;
    return deleted;
}

}  // namespace vqclient
