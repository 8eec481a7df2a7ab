// The .cbf name texts split into fields: the forms the format writes, texts
// missing the marks the rules look for, empty and all-blank texts.
#include "db/core/CbfNames.h"

#include <gtest/gtest.h>

#include <string>

namespace vqdb {
namespace {

// Checks SplitCbfPlayers, which cuts a players text into white, black, round and rest, and
// CbfGameNames, which combines such a text with an event text. The first two tests run tables of
// texts with the fields expected from them; the last gives both texts something to add, to see how
// their rounds and leftovers join. The EXPECT macros let the loops go on after a failed row, and
// the messages quote the text so that blanks show.
TEST(CbfNames, PlayersText) {
    // The dash decides: without one the whole text, parentheses included, is white's name. Only
    // the first word in the parentheses becomes the round, so the x of "(3.1 x)" lands in no
    // field. A missing closing parenthesis does not lose the round, as the 7 shows.
    struct Case {
        const char* text;
        const char* white;
        const char* black;
        const char* round;
        const char* rest;
    } cases[] = {
        {"Alpha - Beta (12) blitz", "Alpha", "Beta", "12", "blitz"},
        {"  Alpha-Beta  ", "Alpha", "Beta", "", ""},
        {"Alpha - Beta (3.1 x) rapid ", "Alpha", "Beta", "3.1", "rapid"},
        {"Alpha - Beta / simul", "Alpha", "Beta", "", "simul"},
        {"Alpha - Beta (7", "Alpha", "Beta", "7", ""},
        {"Alpha Beta", "Alpha Beta", "", "", ""},
        {"Alpha (12) x", "Alpha (12) x", "", "", ""},
        {"-", "", "", "", ""},
        {"Alpha - ", "Alpha", "", "", ""},
        {"Alpha - Beta (", "Alpha", "Beta", "", ""},
        {"Alpha - Beta /", "Alpha", "Beta", "", ""},
        {"", "", "", "", ""},
        {"    ", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const TCbfPlayersText p = SplitCbfPlayers(c.text);
        EXPECT_EQ(p.white, c.white) << '"' << c.text << '"';
        EXPECT_EQ(p.black, c.black) << '"' << c.text << '"';
        EXPECT_EQ(p.round, c.round) << '"' << c.text << '"';
        EXPECT_EQ(p.rest, c.rest) << '"' << c.text << '"';
    }
}

TEST(CbfNames, EventTextAndFieldValues) {
    // A word such as 12/85 changes the reading. With it, Town is the site and Cup the event;
    // without it, the two are joined as the event with two blanks between them, and the site stays
    // empty unless copyEventToSite is set.
    struct Case {
        const char* text;
        bool copyEventToSite;
        const char* event;
        const char* site;
        const char* round;
        const char* annotator;
        const char* source;
        const char* remark;
    } cases[] = {
        {"Town (Cup/5) 12/85 [Gamma] notes", false, "Cup", "Town", "5", "Gamma", "12/85", "notes"},
        {"Town (Cup/5) [Gamma] notes", false, "Town  Cup", "", "5", "Gamma", "", "notes"},
        {"Town (Cup/5) [Gamma] notes", true, "Town  Cup", "Town  Cup", "5", "Gamma", "", "notes"},
        {"Moscow (3)", false, "Moscow", "", "3", "", "", ""},
        {"Moscow (/3)", false, "Moscow", "", "3", "", "", ""},
        // An inner rest keeps the parentheses in the text.
        {"Moscow (Cup/3 b) x", false, "Moscow (Cup/3 b) x", "", "", "", "", ""},
        {"Moscow (Cup) x", false, "Moscow (Cup) x", "", "", "", "", ""},
        // With a source the inner text is the event whatever its form.
        {"Moscow (Cup) x 1/1", false, "Cup", "Moscow", "", "", "1/1", "x"},
        {"Moscow (Cup/3 b) x 1/1", false, "Cup", "Moscow", "3", "", "1/1", "bx"},
        {"Moscow 89/9", false, "", "Moscow", "", "", "89/9", ""},
        // Words that are no source.
        {"Moscow 90/1", false, "Moscow 90/1", "", "", "", "", ""},
        {"Moscow 1/", false, "Moscow 1/", "", "", "", "", ""},
        {"Moscow 1/2/3", false, "Moscow 1/2/3", "", "", "", "", ""},
        {"Moscow /12", false, "Moscow /12", "", "", "", "", ""},
        {"12/85", false, "", "", "", "", "12/85", ""},
        // Brackets.
        {"Town [Gamma", false, "Town [Gamma", "", "", "", "", ""},
        {"Town Gamma] x", false, "Town Gamma", "", "", "", "", "x"},
        {"Town ]Gamma[", false, "Town", "", "", "", "", "Gamma["},
        {"[]", false, "", "", "", "", "", ""},
        {"Town )(", false, "Town )(", "", "", "", "", ""},
        {")", false, ")", "", "", "", "", ""},
        {"(", false, "(", "", "", "", "", ""},
        {"()", false, "()", "", "", "", "", ""},
        {"", false, "", "", "", "", "", ""},
        {"   ", true, "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The players text is fixed and has no round or rest, so the round and remark found here
        // come from the event text alone.
        const TCbfGameNames n = CbfGameNames("Alpha - Beta", c.text, c.copyEventToSite);
        EXPECT_EQ(n.event, c.event) << '"' << c.text << '"';
        EXPECT_EQ(n.site, c.site) << '"' << c.text << '"';
        EXPECT_EQ(n.round, c.round) << '"' << c.text << '"';
        EXPECT_EQ(n.annotator, c.annotator) << '"' << c.text << '"';
        EXPECT_EQ(n.source, c.source) << '"' << c.text << '"';
        EXPECT_EQ(n.remark, c.remark) << '"' << c.text << '"';
    }
}

TEST(CbfNames, RoundAndRemarkJoinBothTexts) {
    const TCbfGameNames n =
        CbfGameNames("Alpha - Beta (12) blitz", "Town (Cup/5 b) x 12/85 [Gamma] notes", false);
    EXPECT_EQ(n.white, "Alpha");
    EXPECT_EQ(n.black, "Beta");
    EXPECT_EQ(n.round, "5");  // the inner round wins
    // The pieces are blitz from the players text, b from inside the parentheses, x before the
    // source and notes after the bracket, joined in that order without blanks.
    EXPECT_EQ(n.remark, "blitzbxnotes");
    // With no round in the event text, the 12 of the players text is kept.
    EXPECT_EQ(CbfGameNames("A - B (12)", "Town", false).round, "12");
}

}  // namespace
}  // namespace vqdb
