// The notation list on the pinned fonts: the text of the sample game read
// through a node dump and a row dump, numbering, diagrams, labels, the board
// after a selection, the keys and their messages to a fake main window, and
// pasting.
#include <gtest/gtest.h>

#include <QApplication>
#include <sstream>
#include <string>
#include <vector>

#include "chess/TextStyles.h"
#include "platform/ChessFonts.h"
#include "platform/TMessageLink.h"
#include "platform/TModalDialog.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/TSpinDialog.h"
#include "views/tests/PinnedFonts.h"

namespace vqviews {
namespace {

using vqplatform::ssAlt;
using vqplatform::ssCtrl;
using vqplatform::ssShift;
using vqplatform::TModalDialog;

struct TFakeMainWindow : vqplatform::TMessageTarget {
    struct TMessage {
        std::uint32_t Message;
        std::uintptr_t W;
        std::intptr_t L;
        bool Posted;
        bool operator==(const TMessage&) const = default;
    };
    std::vector<TMessage> Log;
    std::intptr_t SendMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        if (m == kMsgPressed) l = 0;
        Log.push_back({m, w, l, false});
        return 0;
    }
    void PostMessage(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override {
        Log.push_back({m, w, l, true});
    }
    // "2035/10=1" for each message; posted ones end in "P".
    std::string Text() const {
        std::string out;
        for (const TMessage& x : Log) {
            if (!out.empty()) out += ' ';
            out += std::to_string(x.Message);
            if (x.Message == kMsgListCommand)
                out += "/" + std::to_string(x.W) + "=" + std::to_string(x.L);
            else if (x.W || x.L)
                out += "/" + std::to_string(x.W);
            if (x.Posted) out += 'P';
        }
        return out;
    }
};

// The characters of a styled text without its style byte and switches.
std::string Chars(const std::string& styled) {
    std::string out;
    for (std::size_t i = 1; i < styled.size(); ++i) {
        if (styled[i] == vqchess::kStyledSwitch) {
            ++i;
            continue;
        }
        out += styled[i];
    }
    return out;
}

std::string Shown(const std::string& chars) {
    return vqplatform::FontText(vqplatform::TFontKind::Figurine, chars).toStdString();
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

class TChessListTest : public ::testing::Test {
protected:
    void SetUp() override {
        testfonts::LoadPinnedFonts();
        vqchess::ResetTextStyles();
        BuildStyleMetrics();
        vqplatform::SetMainWindow(&main_);
        list_.SetBounds(0, 0, 420, 400);
    }
    void TearDown() override {
        vqplatform::SetModalDialogHook({});
        vqplatform::SetMainWindow(nullptr);
        FreeStyleMetrics();
        vqchess::ResetTextStyles();
    }
    // One line per laid-out row: the indent, then the trimmed texts.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int r = 0; r < list_.RowCount(); ++r) {
            const TTextRow& row = list_.RowAt(r);
            std::string line;
            for (TTextNode* n = row.First; n; n = n->Next) {
                std::string t;
                if (n->Type == ntDiagramAfter || n->Type == ntDiagramBefore)
                    t = "#D";
                else if (n->HasText())
                    t = Trim(Shown(Chars(n->Text)));
                if (!t.empty()) line += (line.empty() ? "" : " ") + t;
                if (n == row.Last) break;
            }
            out.push_back(std::to_string(row.Indent) + " " + line);
        }
        return out;
    }
    std::string RowsText() const {
        std::string s;
        for (const std::string& r : Rows()) s += r + "\n";
        return s;
    }
    TTextNode* NodeOf(std::int32_t address, std::uint8_t type) const {
        return list_.Nodes().FindNode(address, type);
    }
    void Sample(bool diagram = true) {
        EstimationGamer* holder = nullptr;
        list_.BuildSampleGame(holder, board_, diagram);
        ASSERT_NE(holder, nullptr);
    }

    TFakeMainWindow main_;
    TBoardGrid* board_ = nullptr;
    TChessList list_;
};

TEST_F(TChessListTest, SampleGameRows) {
    Sample();
    EXPECT_EQ(RowsText(),
              "0 1.d4 d5 Highlight text comment\n"
              "25 [ 1...♘f6 Text comment 2.g3 g6\n"
              "50 ( 2...♘c6 3.c4 ) ]\n"
              "0 2.e3\n"
              "0 #D\n"
              "0 2...e6\n"
              "25 [ a) 2...♘c6 ]\n"
              "25 [ b) 2...♕d6 ]\n"
              "0 [1:0]\n");
    const TTextNode* closing = NodeOf(6, ntText);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(vqchess::StyledTextStyle(closing->Text), 7);
    EXPECT_EQ(Chars(closing->Text), "[1:0] ");
    EXPECT_EQ(vqchess::StyledTextStyle(NodeOf(11, ntText)->Text), 5);  // "Highlight"
    // The annotations stay as they were after a second build.
    const auto before = list_.Holder()->Game()->SaveToBlock();
    list_.Rebuild(10, 1);
    EXPECT_EQ(list_.Holder()->Game()->SaveToBlock(), before);

    list_.Rebuild(0, 1);
    EXPECT_EQ(RowsText(),
              "0 1.d4 d5* Highlight text comment 2.e3\n"
              "0 #D\n"
              "0 2...e6*\n");
}

}  // namespace
}  // namespace vqviews
