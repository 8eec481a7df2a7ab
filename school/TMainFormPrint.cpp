// The main window's printing: the selected exercise, or a theme with every
// node below it, laid out by the game printer and shown in its preview.
#include <QApplication>
#include <exception>

#include "chess/TLine.h"
#include "school/TContents.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/core/ScriptTexts.h"
#include "school/core/TBaseCourse.h"
#include "school/core/TCourseData.h"
#include "school/core/TExerciseCompiler.h"
#include "school/core/TaskTextForPrint.h"

namespace vqschool {

namespace {

// The wait cursor while a document is made.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A node's text as a line: the figurine letters of knight and bishop as
// letters.
std::string LineText(std::string text) {
    for (char& c : text) {
        if (c == '\xA4') c = 'N';
        if (c == '\xA5') c = 'B';
    }
    return text;
}

}  // namespace

namespace {

enum class TNodePrint { Game, StartOnly, PracticeRule, TitleLine };

// Prints one node: its record's game (or only its start position), with
// the task as the opening comment; a node without a readable record prints
// its text as a line.
void PrintNode(vqprint::TVQPrinter& printer, TBaseCourse* course, TCourseUser& user,
               const TContentsModel& model, const TContentsNode& node, TNodePrint how) {
    const int index = course ? course->IndexOfKey(TCourseData::ExerciseKey(0, node.Text)) : -1;
    vqchess::TLine line;
    std::uint16_t rating = 0;
    std::int16_t second = 0, maxPoints = 0;
    bool read = false;
    if (index >= 0) {
        // A record that cannot be read prints as a line; the job goes on.
        try {
            read = course->ReadExercise(index, &line, rating, second, maxPoints);
        } catch (const std::exception&) {
            read = false;
        }
    }
    if (!read) {
        printer.PrintLine(LineText(node.Text));
        return;
    }
    if (how == TNodePrint::TitleLine) {
        printer.PrintLine(LineText(node.Text));
        return;
    }
    bool startOnly = how == TNodePrint::StartOnly;
    if (how == TNodePrint::PracticeRule && second != 0) {
        const TResultSlot* slot = node.Item && node.Item->Number > 0
                                      ? user.ResultSlot(model.ExerciseOffset + node.Item->Number)
                                      : nullptr;
        startOnly = slot == nullptr || slot->Time == 0;
    }
    const std::string task = TaskTextForPrint(course->HeaderText());
    vqchess::TLine start;
    vqchess::TLine* game = &line;
    if (startOnly) {
        line.GoToStart();
        start.SetFEN(line.GetFenText());
        game = &start;
    } else {
        // The words of the script's TEXT blocks print as the moves' comments.
        AddScriptTextsAsComments(line, TExerciseCompiler::kDefaultKindBase);
    }
    if (!task.empty()) game->AppendText(0, 5, task);
    game->GoToStart();
    printer.PrintGame(*game, node.Text);
}

}  // namespace

void TMainForm::PrintExercise() {
    if (PrintingEnabled == 0 || !Printer || ContentsTree == nullptr) return;
    const TContentsNode* node = ContentsTree->Model().Selected();
    if (node == nullptr) return;
    TBusyCursor busy;
    try {
        Printer->BeginDocument();
        const TNodePrint how = TestRunning != 0 ? TNodePrint::StartOnly
                               : Mode() == 3    ? TNodePrint::PracticeRule
                                                : TNodePrint::Game;
        PrintNode(*Printer, Course, CourseUser1, ContentsTree->Model(), *node, how);
        Printer->EndDocumentAndPreview();
    } catch (const std::exception& e) {
        if (Printer->Pages().Printing()) Printer->Pages().EndDoc();
        ShowCourseMessage(this, e.what(), 1, 2);
    }
}

void TMainForm::PrintTheme() {
    if (PrintingEnabled == 0 || !Printer || ContentsTree == nullptr) return;
    TBusyCursor busy;
    try {
        const TContentsModel& model = ContentsTree->Model();
        Printer->BeginDocument();
        if (TestRunning != 0 && ContentsTest != nullptr) {
            for (const auto& top : ContentsTest->Model().TopNodes())
                PrintNode(*Printer, Course, CourseUser1, ContentsTest->Model(), *top, TNodePrint::StartOnly);
        } else if (const TContentsNode* selected = model.Selected()) {
            const TContentsNode* theme =
                selected->HasChildren() || selected->Parent == nullptr ? selected : selected->Parent;
            const bool practice = Mode() == 3;
            PrintNode(*Printer, Course, CourseUser1, model, *theme,
                      practice ? TNodePrint::TitleLine : TNodePrint::Game);
            // Every node below the theme, in tree order.
            std::vector<const TContentsNode*> stack;
            for (auto it = theme->Children.rbegin(); it != theme->Children.rend(); ++it)
                stack.push_back(it->get());
            while (!stack.empty()) {
                const TContentsNode* node = stack.back();
                stack.pop_back();
                PrintNode(*Printer, Course, CourseUser1, model, *node,
                          practice ? TNodePrint::PracticeRule : TNodePrint::Game);
                for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
                    stack.push_back(it->get());
            }
        }
        Printer->EndDocumentAndPreview();
    } catch (const std::exception& e) {
        if (Printer->Pages().Printing()) Printer->Pages().EndDoc();
        ShowCourseMessage(this, e.what(), 1, 2);
    }
}

}  // namespace vqschool
