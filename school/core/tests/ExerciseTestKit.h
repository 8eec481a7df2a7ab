// Test helpers of the trainer core: games from move scripts ("e2e4 ( d2d4 )
// e7e5", "--" a null move), annotation records put on moves named by their
// squares, and canonical text dumps of components and compiled lists.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/Squares.h"
#include "chess/TLine.h"
#include "chess/TextFunctions.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TCourseGameScript.h"
#include "testing/UciMoves.h"

namespace vqschool::test {

using vqchess::TMoveCode;

using vqchess::test::UciMove;

// Plays a script (see vqchess::test::PlayScript) and ends at the start.
inline void PlayScript(vqchess::ObjPos& game, const std::string& script) {
    vqchess::test::PlayScript(game, script);
    game.GoToStart();
}

// "e2e4" of a move record; "--" for a null move.
inline std::string MoveName(TMoveCode m) {
    if (vqchess::MoveIsNull(m)) return "--";
    return vqchess::SquareName(vqchess::MoveFromSquare(m)) + vqchess::SquareName(vqchess::MoveToSquare(m));
}

// The entry of the n-th move (in array order) whose squares are `name`; -1
// when there is none.
inline int MoveEntry(const vqchess::ObjPos& game, const std::string& name, int n = 1) {
    for (int i = 1; i < game.LastIndex(); ++i) {
        if (game.IsVariationStartAt(i) || game.IsVariationEnd(i)) continue;
        if (MoveName(TMoveCode(game.Entry(i))) == name && --n == 0) return i;
    }
    return -1;
}

// One annotation record put on a move.
struct TRecord {
    const char* Move;
    int Kind;
    std::string Text;
    int Occurrence = 1;
};

inline void AddRecords(vqchess::TAnt& game, const std::vector<TRecord>& records) {
    for (const TRecord& r : records) {
        const int entry = MoveEntry(game, r.Move, r.Occurrence);
        ASSERT_GT(entry, 0) << r.Move;
        ASSERT_TRUE(game.AppendText(entry, static_cast<std::uint8_t>(r.Kind), r.Text));
    }
}

inline std::string PointText(vqchess::TPoint p) {
    return "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
}

// What reading back a written component gives, as told by the format:
// kRead is a Read of the block inside a SCRIPT body, kCompiled a block cut
// from script lines by the compiler (which right-trims its closing line).
enum class TReadBack { kSame, kRead, kCompiled };

inline std::string Fields(const TCourseGameComponent& c, TReadBack back = TReadBack::kSame);

inline std::string LinesText(const TScriptLines& lines) {
    std::string s = "[";
    for (const std::string& l : lines) s += "<" + l + ">";
    return s + "]";
}

inline std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline std::string ScriptFields(const TCourseGameScript& script, TReadBack back) {
    // Nested scripts are always read from their own lines.
    const TReadBack nested = back == TReadBack::kSame ? back : TReadBack::kRead;
    std::string s = "{";
    for (const auto& c : script.Components) {
        if (back != TReadBack::kSame && c->Name == "COMPONENT") continue;  // an unknown block is not written
        s += Fields(*c, nested) + ";";
    }
    return s + "}";
}

// Every field of a component, by kind; with `back`, the fields expected
// after its written form is read back.
inline std::string Fields(const TCourseGameComponent& c, TReadBack back) {
    const bool read = back == TReadBack::kRead, compiled = back == TReadBack::kCompiled;
    std::ostringstream s;
    s << c.Name << " ";
    if (auto* o = dynamic_cast<const TCourseGameOptions*>(&c)) s << "<" << o->Text << ">";
    if (auto* o = dynamic_cast<const TCourseGameAssGame*>(&c)) s << "<" << o->Text << ">";
    if (auto* p = dynamic_cast<const TCourseGamePosition*>(&c)) s << "<" << p->Fen << ">";
    if (auto* m = dynamic_cast<const TCourseGameMarkers*>(&c)) {
        const std::string text = read ? m->Text + " " : compiled ? RightTrimmed(m->Text) : m->Text;
        s << "<" << text << "> " << int(m->Show) << int(m->AlwaysShow);
    }
    if (auto* a = dynamic_cast<const TCourseGameAniMarkers*>(&c))
        s << PointText(a->From) << PointText(a->To) << " " << a->Interval << " " << a->Count;
    if (auto* b = dynamic_cast<const TCourseGameBlink*>(&c))
        s << PointText(b->Square) << " " << b->Interval << " " << b->Count;
    if (auto* d = dynamic_cast<const TCourseGameDelay*>(&c)) s << d->Delay;
    if (auto* n = dynamic_cast<const TCourseGameNotation*>(&c)) s << n->Notation;
    if (auto* l = dynamic_cast<const TCourseGameLanguage*>(&c)) s << l->Language;
    if (auto* t = dynamic_cast<const TCourseGameTask*>(&c)) {
        TScriptLines lines = t->Lines;
        if (back != TReadBack::kSame) {
            std::size_t i = 0;
            while (i < lines.size() && lines[i].empty()) ++i;
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i));
            // The closing line is empty too: with no line before it, it is dropped as well.
            if (!lines.empty()) lines.emplace_back();
        }
        s << LinesText(lines);
    }
    if (auto* t = dynamic_cast<const TCourseGameTexts*>(&c)) {
        TScriptLines lines = t->Lines;
        if (back != TReadBack::kSame) lines.emplace_back();
        s << LinesText(lines);
    }
    if (auto* t = dynamic_cast<const TCourseGameTextsBtn*>(&c))
        s << LinesText(t->Lines) << ScriptFields(*t->Script1, back) << ScriptFields(*t->Script2, back);
    if (auto* q = dynamic_cast<const TCourseGameQuestion*>(&c)) {
        TScriptLines question = q->Question, answers = q->Answers;
        if (back != TReadBack::kSame) {
            if (question.empty()) question.emplace_back();
            // The text before the end tag: the last answer, or the question.
            std::string& last = answers.empty() ? question.front() : answers.back();
            last = compiled ? RightTrimmed(last) : last + " ";
        }
        s << q->Points << " " << q->Penalty << " " << q->RightAnswer << " " << int(q->ShowMarkersOnError)
          << int(q->TypedAnswer) << int(q->FlagC) << int(q->FlagL) << LinesText(question)
          << LinesText(answers);
    }
    if (auto* m = dynamic_cast<const TCourseGameMove*>(&c)) s << m->Points;
    if (auto* e = dynamic_cast<const TCourseGameUserError*>(&c))
        for (const auto& script : e->Scripts) s << ScriptFields(*script, back);
    if (auto* h = dynamic_cast<const TCourseGameUserHelp*>(&c))
        for (const auto& script : h->Scripts) s << ScriptFields(*script, back);
    if (auto* script = dynamic_cast<const TCourseGameScript*>(&c)) s << ScriptFields(*script, back);
    return s.str();
}

// A compiled list: components by their fields, move items by every field the
// compiler sets, variations indented below their move.
inline void DumpList(const TComponentList& list, std::ostringstream& s, const std::string& indent) {
    for (const auto& c : list) {
        // MOVE items, compiled or read from a block, show every field.
        auto* m = dynamic_cast<const TCourseGameMove*>(c.get());
        if (!m) {
            s << indent << Fields(*c) << "\n";
            continue;
        }
        s << indent << "move " << PointText(m->From) << PointText(m->To) << " w" << int(m->WhiteToMove)
          << " await" << int(m->AwaitPupil) << " eq" << int(m->EqualAlternative) << " vt"
          << int(m->VariationTasks) << " anim" << int(m->HasAnimationTime) << "/" << m->AnimationTime << " ep"
          << int(m->IsEnPassant) << PointText(m->EpVictim) << " castle" << int(m->IsCastling)
          << PointText(m->RookFrom) << PointText(m->RookTo) << " null" << int(m->IsNull) << " promo"
          << m->Promotion << " pts" << m->Points << " vars" << m->VariationCount << "\n";
        for (int v = 0; v < m->VariationCount; ++v) {
            s << indent << "  var " << v + 1 << " " << PointText(m->VarFrom[v]) << PointText(m->VarTo[v])
              << " promo" << m->VarPromotion[v] << " tasks" << int(m->VarHasTasks[v]) << " good"
              << int(m->VarMarkedGood[v]) << " unmarked" << int(m->VarUnmarked[v]) << " eq"
              << int(m->VarEqualAlternative[v]) << "\n";
            DumpList(m->VarList[v], s, indent + "    ");
        }
    }
}

inline std::string Dump(const TComponentList& list) {
    std::ostringstream s;
    DumpList(list, s, "");
    return s.str();
}

}  // namespace vqschool::test

namespace vqschool::test {

inline std::string SquareText(vqchess::TPoint p) {
    return vqchess::PointToSquareName(p.X, p.Y);
}

// A compiled list in brief: move items by their squares ("--" a null move)
// with their variations in parentheses, other components by their names.
inline std::string Shape(const TComponentList& list) {
    std::string s;
    for (const auto& c : list) {
        if (!s.empty()) s += ' ';
        auto* m = dynamic_cast<const TCourseGameMove*>(c.get());
        if (!m) {
            s += c->Name;
            continue;
        }
        s += m->IsNull ? "--" : SquareText(m->From) + SquareText(m->To);
        for (int v = 0; v < m->VariationCount; ++v) s += "(" + Shape(m->VarList[v]) + ")";
    }
    return s;
}

// The move items of a list, in order.
inline std::vector<const TCourseGameMove*> Items(const TComponentList& list) {
    std::vector<const TCourseGameMove*> items;
    for (const auto& c : list)
        if (auto* m = dynamic_cast<const TCourseGameMove*>(c.get())) items.push_back(m);
    return items;
}

}  // namespace vqschool::test
