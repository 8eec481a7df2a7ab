// The choice of a position to play against the engine: the current
// exercise's position or one the pupil sets up (the typical positions are
// never offered). The window stays open until Close.
#pragma once

#include <functional>
#include <string>

#include "school/TCourseForm.h"

namespace vqschool {

class TPlChoiseFrm : public TCourseForm {
public:
    explicit TPlChoiseFrm(QWidget* owner);

    vqviews::TBgrPanel* Panel1;
    vqviews::TMyBitBtn* btCurrent;
    vqviews::TMyBitBtn* btTypical;
    vqviews::TMyBitBtn* btCustom;
    vqviews::TBgrPanel* Bevel1;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;

    std::function<void()> OnPlayCurrent;
    std::function<void()> OnPlayCustom;

    static constexpr int kClientHeight = 180;
    static constexpr int kTypicalHeight = 25;
};

// What the choice starts: play on the current exercise's position; play a
// set-up position (FEN, engine moves first, board inverted).
struct TPlayChoiceHooks {
    std::function<void()> PlayCurrent;
    std::function<void(const std::string& fen, bool engineFirst, bool inverted)> PlaySetUp;
};

void ShowPlayChoice(QWidget* owner, bool testRunning, bool invertBlack, const TPlayChoiceHooks& hooks);

// Moves the typical button's place to Custom and shrinks the form (done by
// ShowPlayChoice; apart for tests).
void HideTypical(TPlChoiseFrm& form);

}  // namespace vqschool
