// Evaluations in game text: the records of kinds 6 (percent index) and 29
// (engine score), their comment text, the sign glyphs of evaluation bands,
// and the comment forms that read back as evaluation records.
//
// Kind 6 data:  [percent index 0…101] [depth] [bit 6 flag | bits 0-5 engine] [name…]
// Kind 29 data: [score lo] [score hi] [depth] [bit 6 flag | bits 0-5 engine] [name…]
// Engine 1…18 names a table engine; 0 means the name follows. Every byte
// after the first (the first two for kind 29) is optional.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vqchess {

inline constexpr int kPercentIndexCount = 102;  // 0…101; 101 means "unclear"
inline constexpr int kUnclearPercent = 101;
// Percent index that stands in for scores past the table.
inline constexpr int kTopPercent = 100;
inline constexpr int kMaxDepthText = 126;  // depths 1…126 are written as "|d"

// First index i of the threshold table with score < table[i]; −1 past it.
int EvaluationToPercent(int score);
// Score of a percent index; indexes above 101 count as the top index.
int PercentToScore(int index);

// "123" → "1.23", "5" → "0.05", "-12" → "-0.12".
std::string FormatCentipawns(std::string_view number);

// Evaluation signs (codes 0…8) and their classes (0…14).
std::string SignCodeToText(int code);
int PercentToSignCode(int percent);
int PercentToSignClass(int percent);
std::string SignClassToText(int cls);

struct TEvaluation {
    int Score = 0;    // hundredths of a pawn
    int Percent = 0;  // 0…101
    int Depth = 0;
    bool Flag = false;
    std::string Engine;     // at most 30 characters
    std::string ScoreText;  // at most 15 characters
};

// Decodes a record of kind 6 or 29 (other kinds give an empty evaluation).
TEvaluation DecodeEvaluationText(int kind, std::span<const std::uint8_t> data);
// The record as game text: "{+1.23|d12 Deep} ", "{-0.30} ", or "$13 " for
// the unclear percent index. A "}" of the engine name is written "^125".
std::string EvaluationText(int kind, std::span<const std::uint8_t> data);

// A comment body (after any kind marker) that reads as an evaluation: a
// signed score d.dd, dd.dd or ddd.dd ("0.00" also without a sign), then
// optionally "|d" and up to three digits of depth, then an engine name
// ("^125" in it is a "}"; a bare "}" makes the body text).
// Gives the record's kind and data; false for other texts, for scores
// beyond the 16-bit range and for names longer than 30 characters, which
// stay text.
bool ParseEvaluationComment(std::string_view body, std::uint8_t& kind, std::string& data);

}  // namespace vqchess
