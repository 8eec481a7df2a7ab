// The English texts of the interface table and the mode letters.
#include "school/core/LangText.h"

#include <iterator>
#include <string_view>

namespace vqschool {
namespace {

// Holds the English interface texts as constant tables and copies them into the global string
// arrays that callers index by row name. Each table must list its texts in the order of the
// matching enum, because a row is found by position alone. SetInterfaceTexts does the copying:
// once while the program loads, for the few basic rows, and in full when called with false. The
// two functions at the end translate between mode kind codes and letters through one string, where
// a letter's position gives its code.
constexpr std::string_view kDialogKindTitles[] = {"Warning", "Error", "Information", "Confirmation", " "};
// The assert also catches a forgotten comma, which would silently join two neighbouring texts into
// one and move the later rows up. It cannot notice two rows that were swapped.
static_assert(std::size(kDialogKindTitles) == 5);

// The position is the button's number, so "Cancel" must stay at 3 and "&Help" at 10. By the usual
// caption convention the & marks the access key.
constexpr std::string_view kButtonCaptions[] = {"&Yes",       "&No",         "OK",      "Cancel",
                                                "Abort",      "&Retry",      "&Ignore", "&All",
                                                "&No to all", "&Yes to all", "&Help"};
static_assert(std::size(kButtonCaptions) == 11);

// The blank at the end of both texts belongs to them; trimming it would run the text into whatever
// is appended.
constexpr std::string_view kCourseData[] = {
    "Unable to read file ",
    "Unable to read index file ",
};
static_assert(std::size(kCourseData) == CourseData::Count);

// Rows 3 and 4 are both the help caption, with and without the access key; they are separate rows,
// so a change to one does not reach the other.
constexpr std::string_view kCommon[] = {
    "OK",
    "Cancel",
    "&Close",
    "&Help",
    "Help",
    "Print",
    "User",
    "&Study",
    "&Practice",
    "&Test",
    "St&atistics",
    "&Playing module",
    "Make &move",
    "Play current position",
    "&Enlarge board",
    "&Shrink board",
    "&Invert board",
    "Previous exercise",
    "Next exercise",
    "Move backward",
    "Move forward",
    "&Animate",
    "Stop &Animate",
    "&Browse...",
    "Time:",
    "Score:",
    "from",
    "Penalty:",
    "Solved:",
    "No such exercise",
    "Exercise has not been solved correctly",
    "Good answer!",
    "Your move...",
    "Set up position",
    "&Clear the board",
    "The position has not been set up correctly",
    "Amateur level",
    "Intermediate level ",
    "Master's level",
    "Mate",
    "Stalemate",
};
static_assert(std::size(kCommon) == Common::Count);

// The same two texts stand twice because the enum has separate rows for the second pair. A new
// wording has to be entered in both places.
constexpr std::string_view kMainWindowMate[] = {
    "Mate",
    "Stalemate",
    "Mate",
    "Stalemate",
};
static_assert(std::size(kMainWindowMate) == MainWindowMate::Count);

constexpr std::string_view kMainWindow[] = {
    "Play",
    "&Game 5x5...",
    "Na&vigator...",
    "E&xit",
    "&Browse...",
    "&Options",
    "&ELO",
    "&Expand",
    "Expand &Full",
    "&Collapse",
    "Show &markers",
    "Hide &markers",
    "I don't know",
    "&Continue",
    "&Answer",
    "Show &variation",
    "&Main line",
    "Test &Stop",
    "Test &Results",
    "End of exercise",
    "End of test",
    " has been solved by user ",
    "Bad move",
    "Wrong answer!",
    "Computer's move...",
    "Congratulations! You have solved the exercise successfully!",
    "Your solution is not the best. Press button to see the quickest one.",
    "Press button to see the solution.",
    "You have made a mistake. Press button 'Show variation' to look at the refutation!",
    "Your solution is not the best. Press button 'Show variation' to look at the refutation.",
    "Your solution is correct. But let's consider a similar move.",
    "End of variation. Press button to return to the main line",
    "Press button to continue the main line",
    "Let's consider another variation. Press button to continue",
    "You are solving the test. Quit test?",
    "You are solving the exercise. Quit exercise?",
    "Mate the black king in no more than N moves",
    "Stalemate the black king in no more than N moves",
    "You have lost your positional advantage",
    "Well done! You have utilized your positional advantage",
    "DRAW",
    "WIN",
};
static_assert(std::size(kMainWindow) == MainWindow::Count);

constexpr std::string_view kPositionQuestion[] = {
    "Set up the following position:",
    "&White",
    "&Black",
};
static_assert(std::size(kPositionQuestion) == PositionQuestion::Count);

// The range 800-2800 is only wording here; editing it changes the message and no limit.
constexpr std::string_view kNavigator[] = {
    "Course navigator",
    "&User",
    "&List of users",
    "List of users",
    "&New user",
    "&Select",
    "&New",
    "&Delete",
    "&Rename",
    "&ELO",
    "ELO-&test",
    "There are no users. Do you wish to create a new user?",
    "There is no user with such name",
    "Edit user's name",
    "Invalid value for ELO (out of range 800-2800)",
    "Do you really want to delete user",
    "User with such name already exists",
};
static_assert(std::size(kNavigator) == Navigator::Count);

// The blanks around some captions are part of the texts and are copied as they stand.
constexpr std::string_view kSmallDialogs[] = {
    "Go to ...",
    " Go to practice for current theme ",
    " Go to study a new theme ",
    " New theme ",
    " Printing ",
    "of current exercise",
    "of current example",
    "of current theme",
    "All exercises",
    "Select position",
    "Current",
    "Typical",
    "Custom",
    "You play as",
    "The 1st move is",
    "Computer's",
    "Yours",
    "The starting position will be set up.",
    "White",
    "Black",
};
static_assert(std::size(kSmallDialogs) == SmallDialogs::Count);

// Several words come twice, with and without an access key, and the rows with a 2 in their name
// follow no fixed pattern: Theme has the & and Theme2 has none, but PracticeResults is plain and
// PracticeResults2 has it. Check the text itself before choosing a row.
constexpr std::string_view kTests[] = {
    "Test parameters",
    "Test &Start",
    "Test",
    "ELO-test",
    "The&me",
    "Theme",
    "&Current theme",
    "All t&hemes",
    "All themes",
    "Exercises",
    "Ne&w",
    "New",
    "&All",
    "All",
    "&Erroneous",
    "ELO range",
    "ELO:",
    "&From",
    "&To",
    "&Number of exercises",
    " Test settings ",
    " Test results ",
    "You didn't solve any test",
    "Practice results",
    "Practice &results",
    "Test resu&lts",
    "&ELO dynamics",
    "Users st&atistics",
    "&Dynamics",
    "Statistics on themes",
    "Statistics for users",
    "&User",
    "&ELO",
    "S&uccess (%)",
    "Success:",
    "Exercise was not being solved",
    "ELO change",
    "Current ELO = ",
    "Number of last exercises",
    "seconds",
};
static_assert(std::size(kTests) == Tests::Count);

constexpr std::string_view kPlay[] = {
    "&Self analysis", "Typical positions", "&Save to PGN...", "&Print...", "&Options...", "Crafty (built-in)",
};
static_assert(std::size(kPlay) == Play::Count);

// The longest group, 87 rows. A row added in the middle must go into the enum at the same place,
// or all rows between the two places show the wrong text while the count still matches.
constexpr std::string_view kOptions[] = {
    "Options",
    "Preferences",
    "Move",
    "&Size",
    " Board ",
    "C&olored",
    "&Invert board for Black",
    "&Prompts after errors",
    "&Animated markers",
    " &Move time (sec) ",
    " D&elay between moves (sec) ",
    "Interface type",
    "Simple",
    "Wooden",
    "Marble",
    "Pieces",
    "Standard",
    "Modern",
    "Notation fonts",
    " Available styles ",
    "&Main body",
    "Main b&ranch",
    "Simple br&anch",
    "&Text comment",
    "Highlight t&ext",
    "Complex &variation",
    " Detai&ls ",
    "Font si&ze",
    "Preview",
    "Bold",
    "Italic",
    "Underline",
    "Color",
    "Language",
    "&Language",
    " Notation type ",
    "&Short",
    "&USCF",
    "L&ong",
    "Chess",
    "English",
    "German",
    "French",
    "Italian",
    "Spanish",
    "Dutch",
    "English alt.",
    "User-defined",
    "Ch&eck sign",
    "&Mate sign",
    "Ca&pture sign",
    "Set &defaults",
    "Playing modules",
    " Available Programs ",
    "<Ne&w",
    "&Delete>",
    "&Name",
    "&Type",
    "&Path",
    "&Browse...",
    "&Search...",
    "Incorrect path for program",
    "New playing modules are not found",
    "new programs are installed",
    "&Lines from book",
    "Strongest",
    "Good",
    "Average but solid",
    "Sometimes weak",
    "Random",
    "Show &score",
    "Symbol",
    "Absolute number",
    "Printer name:",
    "Setup...",
    "Page size: ",
    " Margins (cm)   ",
    "&Left:",
    "&Top:",
    "&Bottom:",
    "&Right:",
    " Columns   ",
    "N&umber: ",
    "cm",
    "Sp&ace between: ",
    "&Draw a line between the columns",
    "Page preview: ",
};
static_assert(std::size(kOptions) == Options::Count);

constexpr std::string_view kPreview[] = {
    "&Print All", "&Current", "Page", "of", "Zoom",
};
static_assert(std::size(kPreview) == Preview::Count);

constexpr std::string_view kPromotion[] = {
    "Select",
};
static_assert(std::size(kPromotion) == Promotion::Count);

// Both sizes are deduced from the arguments, so passing a table to the array of another group
// stops the build unless both happen to have the same number of rows.
template <std::size_t N, std::size_t M>
void Fill(std::array<std::string, N>& rows, const std::string_view (&texts)[M]) {
    static_assert(N == M);
    for (std::size_t i = 0; i < N; ++i) rows[i] = texts[i];
}

// The code is the position plus 1: # is 1, S is 2 and o is 11. Case separates codes, as S is 2 but
// s is 10. The array has a twelfth element, the closing zero, which both lookups must keep out of.
constexpr char kModeLetters[] = "#SPTtep*uso";  // codes 1..11

}  // namespace

// Until SetInterfaceTexts(false) has run, the rows here hold empty strings, apart from the three
// basic ones. The arrays are writable and have no lock, so assigning them while another thread
// reads them is a data race.
std::array<std::string, 5> DialogKindTitles;
std::array<std::string, 11> ButtonCaptions;
std::array<std::string, CourseData::Count> CourseDataTexts;
std::array<std::string, Common::Count> CommonTexts;
std::array<std::string, MainWindowMate::Count> MainWindowMateTexts;
std::array<std::string, MainWindow::Count> MainWindowTexts;
std::array<std::string, PositionQuestion::Count> PositionQuestionTexts;
std::array<std::string, Navigator::Count> NavigatorTexts;
std::array<std::string, SmallDialogs::Count> SmallDialogsTexts;
std::array<std::string, Tests::Count> TestsTexts;
std::array<std::string, Play::Count> PlayTexts;
std::array<std::string, Options::Count> OptionsTexts;
std::array<std::string, Preview::Count> PreviewTexts;
std::array<std::string, Promotion::Count> PromotionTexts;

void SetInterfaceTexts(bool basicOnly) {
    CommonTexts[Common::OK] = kCommon[Common::OK];
    CourseDataTexts[CourseData::UnableToReadFile] = kCourseData[CourseData::UnableToReadFile];
    CourseDataTexts[CourseData::UnableToReadIndexFile] = kCourseData[CourseData::UnableToReadIndexFile];
    // The basic call leaves the other rows as they are; it does not empty them. A full call goes
    // on and writes the three basic rows a second time with the same texts.
    if (basicOnly) return;
    Fill(DialogKindTitles, kDialogKindTitles);
    Fill(ButtonCaptions, kButtonCaptions);
    Fill(CourseDataTexts, kCourseData);
    Fill(CommonTexts, kCommon);
    Fill(MainWindowMateTexts, kMainWindowMate);
    Fill(MainWindowTexts, kMainWindow);
    Fill(PositionQuestionTexts, kPositionQuestion);
    Fill(NavigatorTexts, kNavigator);
    Fill(SmallDialogsTexts, kSmallDialogs);
    Fill(TestsTexts, kTests);
    Fill(PlayTexts, kPlay);
    Fill(OptionsTexts, kOptions);
    Fill(PreviewTexts, kPreview);
    Fill(PromotionTexts, kPromotion);
}

namespace {
// The comma expression makes the call run as part of initialising this constant. It must stay
// below the arrays: within one source file initialisation follows the order of definition, and
// above them it could assign to strings not yet constructed. Initialisers in other source files
// have no such order and cannot count on the basic texts.
const bool kBasicTextsSet = (SetInterfaceTexts(true), true);
}  // namespace

char KindToLetter(std::uint8_t code) {
    // The top bit is dropped first, so 0x83 gives 3 and the letter P.
    const unsigned kind = code & 0x7F;
    // The lower bound matters as much as the upper: code 0 would otherwise index before the first
    // letter.
    return kind >= 1 && kind <= 11 ? kModeLetters[kind - 1] : '?';
}

std::uint8_t LetterToKind(char letter) {
    // The search starts at 1 because # at position 0 gets its code from the final return, the same
    // 1 that an unknown character gets. A result of 1 therefore does not prove that the letter was
    // #. Stopping before 11 keeps the closing zero from matching a zero character.
    for (unsigned i = 1; i < 11; ++i)
        if (kModeLetters[i] == letter) return static_cast<std::uint8_t>(i + 1);
    return 1;
}

}  // namespace vqschool
