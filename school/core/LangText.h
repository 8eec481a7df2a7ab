// The table of user-interface texts: every caption, hint and message the
// trainer sets at run time, in groups by where they appear, each group a
// fixed array with named rows; the dialog kind titles and button captions of
// the message dialogs; the mode kind codes and their letters; and the factor
// that halves a move's points. The row counts are fixed (each asserted
// beside its group), 268 rows in the twelve groups.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vqschool {

// Titles of the message dialog kinds 0..4: warning, error, information,
// confirmation, custom.
extern std::array<std::string, 5> DialogKindTitles;
// Button captions 0..10: Yes, No, OK, Cancel, Abort, Retry, Ignore, All,
// NoToAll, YesToAll, Help.
extern std::array<std::string, 11> ButtonCaptions;

namespace CourseData {
enum Row : int { UnableToReadFile, UnableToReadIndexFile, Count };
}  // namespace CourseData
extern std::array<std::string, CourseData::Count> CourseDataTexts;
static_assert(CourseDataTexts.size() == 2);

namespace Common {
enum Row : int {
    OK,
    Cancel,
    Close,
    Help,
    Help2,
    Print,
    User,
    Study,
    Practice,
    Test,
    Statistics,
    PlayingModule,
    MakeMove,
    PlayCurrentPosition,
    EnlargeBoard,
    ShrinkBoard,
    InvertBoard,
    PreviousExercise,
    NextExercise,
    MoveBackward,
    MoveForward,
    Animate,
    StopAnimate,
    Browse,
    Time,
    Score,
    From,
    Penalty,
    Solved,
    NoSuchExercise,
    ExerciseHasNotBeenSolvedCorrectly,
    GoodAnswer,
    YourMove,
    SetUpPosition,
    ClearTheBoard,
    ThePositionHasNotBeenSet,
    AmateurLevel,
    IntermediateLevel,
    MastersLevel,
    Mate,
    Stalemate,
    Count
};
}  // namespace Common
extern std::array<std::string, Common::Count> CommonTexts;
static_assert(CommonTexts.size() == 41);

namespace MainWindowMate {
enum Row : int { Mate, Stalemate, MateSecond, StalemateSecond, Count };
}  // namespace MainWindowMate
extern std::array<std::string, MainWindowMate::Count> MainWindowMateTexts;
static_assert(MainWindowMateTexts.size() == 4);

namespace MainWindow {
enum Row : int {
    Play,
    Game5x5,
    Navigator,
    Exit,
    Browse,
    Options,
    ELO,
    Expand,
    ExpandFull,
    Collapse,
    ShowMarkers,
    HideMarkers,
    IDontKnow,
    Continue,
    Answer,
    ShowVariation,
    MainLine,
    TestStop,
    TestResults,
    EndOfExercise,
    EndOfTest,
    HasBeenSolvedByUser,
    BadMove,
    WrongAnswer,
    ComputersMove,
    CongratulationsYouHaveSolvedTheExercise,
    YourSolutionIsNotTheBest,
    PressButtonToSeeTheSolution,
    YouHaveMadeAMistakePress,
    YourSolutionIsNotTheBest2,
    YourSolutionIsCorrectButLets,
    EndOfVariationPressButtonTo,
    PressButtonToContinueTheMain,
    LetsConsiderAnotherVariationPressButton,
    YouAreSolvingTheTestQuit,
    YouAreSolvingTheExerciseQuit,
    MateTheBlackKingInNo,
    StalemateTheBlackKingInNo,
    YouHaveLostYourPositionalAdvantage,
    WellDoneYouHaveUtilizedYour,
    DRAW,
    WIN,
    Count
};
}  // namespace MainWindow
extern std::array<std::string, MainWindow::Count> MainWindowTexts;
static_assert(MainWindowTexts.size() == 42);

namespace PositionQuestion {
enum Row : int { SetUpTheFollowingPosition, White, Black, Count };
}  // namespace PositionQuestion
extern std::array<std::string, PositionQuestion::Count> PositionQuestionTexts;
static_assert(PositionQuestionTexts.size() == 3);

namespace Navigator {
enum Row : int {
    CourseNavigator,
    User,
    ListOfUsers,
    ListOfUsers2,
    NewUser,
    Select,
    New,
    Delete,
    Rename,
    ELO,
    ELOTest,
    ThereAreNoUsersDoYou,
    ThereIsNoUserWithSuch,
    EditUsersName,
    InvalidValueForELOOutOf,
    DoYouReallyWantToDelete,
    UserWithSuchNameAlreadyExists,
    Count
};
}  // namespace Navigator
extern std::array<std::string, Navigator::Count> NavigatorTexts;
static_assert(NavigatorTexts.size() == 17);

namespace SmallDialogs {
enum Row : int {
    GoTo,
    GoToPracticeForCurrentTheme,
    GoToStudyANewTheme,
    NewTheme,
    Printing,
    OfCurrentExercise,
    OfCurrentExample,
    OfCurrentTheme,
    AllExercises,
    SelectPosition,
    Current,
    Typical,
    Custom,
    YouPlayAs,
    The1stMoveIs,
    Computers,
    Yours,
    TheStartingPositionWillBeSet,
    White,
    Black,
    Count
};
}  // namespace SmallDialogs
extern std::array<std::string, SmallDialogs::Count> SmallDialogsTexts;
static_assert(SmallDialogsTexts.size() == 20);

namespace Tests {
enum Row : int {
    TestParameters,
    TestStart,
    Test,
    ELOTest,
    Theme,
    Theme2,
    CurrentTheme,
    AllThemes,
    AllThemes2,
    Exercises,
    New,
    New2,
    All,
    All2,
    Erroneous,
    ELORange,
    ELO,
    From,
    To,
    NumberOfExercises,
    TestSettings,
    TestResults,
    YouDidntSolveAnyTest,
    PracticeResults,
    PracticeResults2,
    TestResults2,
    ELODynamics,
    UsersStatistics,
    Dynamics,
    StatisticsOnThemes,
    StatisticsForUsers,
    User,
    ELO2,
    Success,
    Success2,
    ExerciseWasNotBeingSolved,
    ELOChange,
    CurrentELO,
    NumberOfLastExercises,
    Seconds,
    Count
};
}  // namespace Tests
extern std::array<std::string, Tests::Count> TestsTexts;
static_assert(TestsTexts.size() == 40);

namespace Play {
enum Row : int { SelfAnalysis, TypicalPositions, SaveToPGN, Print, Options, CraftyBuiltIn, Count };
}  // namespace Play
extern std::array<std::string, Play::Count> PlayTexts;
static_assert(PlayTexts.size() == 6);

namespace Options {
enum Row : int {
    Options,
    Preferences,
    Move,
    Size,
    Board,
    Colored,
    InvertBoardForBlack,
    PromptsAfterErrors,
    AnimatedMarkers,
    MoveTimeSec,
    DelayBetweenMovesSec,
    InterfaceType,
    Simple,
    Wooden,
    Marble,
    Pieces,
    Standard,
    Modern,
    NotationFonts,
    AvailableStyles,
    MainBody,
    MainBranch,
    SimpleBranch,
    TextComment,
    HighlightText,
    ComplexVariation,
    Details,
    FontSize,
    Preview,
    Bold,
    Italic,
    Underline,
    Color,
    Language,
    Language2,
    NotationType,
    Short,
    USCF,
    Long,
    Chess,
    English,
    German,
    French,
    Italian,
    Spanish,
    Dutch,
    EnglishAlt,
    UserDefined,
    CheckSign,
    MateSign,
    CaptureSign,
    SetDefaults,
    PlayingModules,
    AvailablePrograms,
    New,
    Delete,
    Name,
    Type,
    Path,
    Browse,
    Search,
    IncorrectPathForProgram,
    NewPlayingModulesAreNotFound,
    NewProgramsAreInstalled,
    LinesFromBook,
    Strongest,
    Good,
    AverageButSolid,
    SometimesWeak,
    Random,
    ShowScore,
    Symbol,
    AbsoluteNumber,
    PrinterName,
    Setup,
    PageSize,
    MarginsCm,
    Left,
    Top,
    Bottom,
    Right,
    Columns,
    Number,
    Cm,
    SpaceBetween,
    DrawALineBetweenTheColumns,
    PagePreview,
    Count
};
}  // namespace Options
extern std::array<std::string, Options::Count> OptionsTexts;
static_assert(OptionsTexts.size() == 87);

namespace Preview {
enum Row : int { PrintAll, Current, Page, Of, Zoom, Count };
}  // namespace Preview
extern std::array<std::string, Preview::Count> PreviewTexts;
static_assert(PreviewTexts.size() == 5);

namespace Promotion {
enum Row : int { Select, Count };
}  // namespace Promotion
extern std::array<std::string, Promotion::Count> PromotionTexts;
static_assert(PromotionTexts.size() == 1);

// Messages of the trainer's own beside the table: the truth about a failed
// exercise, damaged or busy course files, positions that cannot be played.
namespace Notice {
// After the exercise's name: worked, but without points.
inline constexpr char NotSolvedByUser[] = " has not been solved correctly by user ";
// Before the letters of a pupil's name that the users file cannot keep.
inline constexpr char LettersNotKept[] = "The users file cannot keep these letters of the name: ";
// Before the reason the settings file could not be written at the end.
inline constexpr char SettingsNotWritten[] = "The settings could not be saved: ";
// The status line while the users file cannot take the results.
inline constexpr char ResultsNotSaved[] = "Results are not saved: the users file cannot be used";
}  // namespace Notice

// Assigns the table. "OK", "Unable to read file " and "Unable to read index
// file " are always assigned; with `basicOnly` false every row is. Loading the
// library assigns the basic rows.
void SetInterfaceTexts(bool basicOnly);

// The letter of a mode kind code (its low 7 bits); '?' outside 1..11.
char KindToLetter(std::uint8_t code);
// The code of a mode letter (case counts); 1 for any other character.
std::uint8_t LetterToKind(char letter);

// Halves a move's points in the scoring.
inline constexpr float ScoreFactor = 0.5f;

}  // namespace vqschool
