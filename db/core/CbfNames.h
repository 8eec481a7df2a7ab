// The two name texts of a .cbf game record split into their fields: the
// first ("White - Black (round) rest") into the players, a round and a
// rest; the second ("Site (Event/round) source [Annotator] rest") into
// event, site, round, source, annotator and rests. Plain functions on
// bytes; every position they use lies inside the text.
#pragma once

#include <string>
#include <string_view>

namespace vqdb {

struct TCbfPlayersText {
    std::string white;
    std::string black;
    std::string round;
    std::string rest;
};

struct TCbfEventText {
    std::string annotator;
    std::string bracketRest;
    std::string source;
    // The main text, blanks trimmed, as it stands after the cuts.
    std::string main;
    std::string innerName;
    std::string innerRound;
    std::string innerRest;
    std::string parenthesisRest;
};

struct TCbfGameNames {
    std::string white;
    std::string black;
    std::string event;
    std::string site;
    std::string round;
    std::string annotator;
    std::string source;
    std::string remark;
};

TCbfPlayersText SplitCbfPlayers(std::string_view text);
TCbfEventText SplitCbfEvent(std::string_view text);
// Both texts and the field values made of them; the site is the event's
// text when no source was found and copyEventToSite is set.
TCbfGameNames CbfGameNames(std::string_view players, std::string_view event, bool copyEventToSite);

}  // namespace vqdb
