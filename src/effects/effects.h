// The built-in show: each effect file contributes the bodies of its own
// states, and the table of all 72 is made of them.
#pragma once

#include "show/show.h"

namespace runline {

void AddScrollingLine(StateTable& t);         // states 1..5: effects 1-3
void AddTriangleSweeps(StateTable& t);        // states 6..17: effects 4-5
void AddBlinkingSquares(StateTable& t);       // states 18..23: effect 6
void AddWave(StateTable& t);                  // states 24..41: effect 7
void AddRunningCubes(StateTable& t);          // states 42..46: effect 8
void AddPhrases(StateTable& t);               // states 47..50: effects 9-11
void AddExplosions(StateTable& t);            // states 51..57: effects 12-13
void AddPrintingAndInversion(StateTable& t);  // states 58..61: effects 14-15
void AddUnfoldingAndTracing(StateTable& t);   // states 62..64: effects 16-17
void AddAnimation(StateTable& t);             // states 65..72: effects 18-19

// The built-in show: the bodies of states 1..72, every one of them given.
const StateTable& ShowStates();

}  // namespace runline
