// The exercise script components other than MOVE and SCRIPT: options,
// position, attached game, board markers, animated markers, task, texts,
// texts with buttons, question, blinking square, delay, notation, language,
// and the nested scripts run after a wrong move (ERROR) or on a help request
// (HELP). Each class reads the body of its block and writes the block back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "chess/CommonX.h"
#include "chess/TChessPosition.h"
#include "school/core/TCourseGameComponent.h"
#include "school/core/TCourseGameScript.h"

namespace vqschool {

using vqchess::TPoint;

// OPTIONS: line 1 trimmed.
class TCourseGameOptions : public TCourseGameComponent {
public:
    TCourseGameOptions() : TCourseGameComponent("OPTIONS") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::string Text = "LD";
};

// POSITION: the body's lines joined with blanks, trimmed and unquoted. Board
// is an 8×8 position owned for the runner; nothing here fills it from Fen.
class TCourseGamePosition : public TCourseGameComponent {
public:
    TCourseGamePosition();
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::unique_ptr<vqchess::TChessPosition> Board;
    std::string Fen = "8/8/8/8/8/8/8/8 b - -";
};

// ASSGAME: line 1 trimmed.
class TCourseGameAssGame : public TCourseGameComponent {
public:
    TCourseGameAssGame() : TCourseGameComponent("ASSGAME") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::string Text;
};

// MARKERS: a flag character ("*" always shown, "+" shown, else hidden), a
// blank, then a board marker description, kept as bytes.
class TCourseGameMarkers : public TCourseGameComponent {
public:
    TCourseGameMarkers() : TCourseGameComponent("MARKERS") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::string Text;
    std::uint8_t Show = 0;
    std::uint8_t AlwaysShow = 0;
};

// ANIMARKERS: two squares, an interval and a count.
class TCourseGameAniMarkers : public TCourseGameComponent {
public:
    TCourseGameAniMarkers() : TCourseGameComponent("ANIMARKERS") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TPoint From;
    TPoint To;
    std::int16_t Interval = 500;
    std::int16_t Count = 0;
};

// TASK: the body from its first non-empty line on.
class TCourseGameTask : public TCourseGameComponent {
public:
    TCourseGameTask() : TCourseGameComponent("TASK") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TScriptLines Lines;
};

// TEXT: the body without its first line.
class TCourseGameTexts : public TCourseGameComponent {
public:
    TCourseGameTexts() : TCourseGameComponent("TEXT") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TScriptLines Lines;
};

// TEXT_BTN: a text, then two nested scripts, parted by "{# #}" lines.
class TCourseGameTextsBtn : public TCourseGameComponent {
public:
    TCourseGameTextsBtn();
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TScriptLines Lines;
    std::unique_ptr<TCourseGameScript> Script1;
    std::unique_ptr<TCourseGameScript> Script2;
};

// QUESTION: points, penalty, "+" to show the markers after a wrong answer, a
// letter ("K" typed answer, "C", "L"), the question, then "|answer" pieces;
// "|!" marks the right answer. Empty answers are dropped.
class TCourseGameQuestion : public TCourseGameComponent {
public:
    TCourseGameQuestion() : TCourseGameComponent("QUESTION") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TScriptLines Question;  // one entry once read
    TScriptLines Answers;
    std::int16_t Points = 0;
    std::int16_t Penalty = 0;
    std::int16_t RightAnswer = 1;  // 1-based
    std::uint8_t ShowMarkersOnError = 0;
    std::uint8_t TypedAnswer = 0;
    std::uint8_t FlagC = 0;
    std::uint8_t FlagL = 0;
};

// BLINK: a square, an interval and a count.
class TCourseGameBlink : public TCourseGameComponent {
public:
    TCourseGameBlink() : TCourseGameComponent("BLINK") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    TPoint Square;
    std::int16_t Interval = 500;
    std::int16_t Count = 3;
};

// DELAY, NOTATION, LANGUAGE: one number.
class TCourseGameDelay : public TCourseGameComponent {
public:
    TCourseGameDelay() : TCourseGameComponent("DELAY") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::int16_t Delay = 1000;
};

class TCourseGameNotation : public TCourseGameComponent {
public:
    TCourseGameNotation() : TCourseGameComponent("NOTATION") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::int16_t Notation = 1;
};

class TCourseGameLanguage : public TCourseGameComponent {
public:
    TCourseGameLanguage() : TCourseGameComponent("LANGUAGE") {}
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::int16_t Language = 0;
};

// ERROR: the scripts run after the pupil's first to fourth wrong move.
class TCourseGameUserError : public TCourseGameComponent {
public:
    TCourseGameUserError();
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::array<std::unique_ptr<TCourseGameScript>, 4> Scripts;  // scripts 1..4
};

// HELP: two nested scripts.
class TCourseGameUserHelp : public TCourseGameComponent {
public:
    TCourseGameUserHelp();
    void Read(const TScriptLines& body) override;
    void Write(TScriptLines& out) const override;

    std::array<std::unique_ptr<TCourseGameScript>, 2> Scripts;  // scripts 1 and 2
};

}  // namespace vqschool
