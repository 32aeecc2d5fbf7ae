#include "effects/effects.h"

namespace runline {

namespace {
StateTable BuildShow() {
  StateTable t;
  AddScrollingLine(t);
  AddTriangleSweeps(t);
  AddBlinkingSquares(t);
  AddWave(t);
  AddRunningCubes(t);
  AddPhrases(t);
  AddExplosions(t);
  AddPrintingAndInversion(t);
  AddUnfoldingAndTracing(t);
  AddAnimation(t);
  t.RequireEveryState();
  return t;
}
}  // namespace

const StateTable& ShowStates() {
  static const StateTable table = BuildShow();
  return table;
}

}  // namespace runline
