// The effects' moments and a show's whole state at any moment, so that a
// front end can play the show from any effect: it plays the show on the
// virtual clock up to the moment and takes over its state. There is one way
// to set an effect up: playing it.
//
// The moment of effect N is when label N lights up in a show started at 0:
// label 1 at the press, label 2 on the first tick of effect 2, every other
// label on the last tick of the effect before it. Effect N's span runs from
// its moment to effect N + 1's; effect 19's to the show's last tick.
//
//   const EffectSpan& wave = SpanOfEffect(7);      // 5400 ms long
//   TakeOver(show, SnapshotOfEffect(7));           // the window plays effect 7
//
// Nothing here is typed in: the first call plays the show once and
// remembers what it saw.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "show/host.h"
#include "show/show.h"

namespace runline {

struct EffectSpan {
  std::int64_t startMs = 0;  // its moment, in ms from the press
  std::int64_t endMs = 0;    // the next effect's moment; effect 19: the last tick
  std::int64_t LengthMs() const { return endMs - startMs; }
};

// Effect N's span, N from 1 to kLabelCount; std::out_of_range otherwise.
// With a person's words (app/phrases.h) effect 1 and so every later moment
// move with the message's length; null phrases are the built-in ones. A
// snapshot's CurrentText points into `phrases`, which must outlive it.
EffectSpan SpanOfEffect(int effect, const ShowPhrases* phrases = nullptr);

// "Эффект 7 · 5,4 с" (UTF-8): effect N's number and its span's length in
// tenths of a second, as a front end's label tooltips give it.
std::string EffectTip(int effect, const ShowPhrases* phrases = nullptr);

// The effect under way while Step holds `step`: the one whose moment has
// passed last in a show started at 0. 0 for step 0 (nothing pressed yet),
// kLabelCount once the show has ended.
int EffectOfStep(std::uint16_t step);

// A show at one moment: everything needed to carry it on from there.
struct ShowSnapshot {
  std::int64_t atMs = 0;  // ms from the press
  ShowState state;        // the show's fields, timer interval included
  std::array<LabelLook, kLabelCount + 1> labels = InitialLabelLooks();  // [0] unused
  std::uint32_t nextTickInMs = 0;  // the timer's phase: its next tick, from atMs
  std::uint32_t ticks = 0;         // the ticks that played from the press to atMs
};

// The show started at 0 on a fresh window, played on the virtual clock up to
// `ms` (0 or later): the ticks due at or before it have run.
ShowSnapshot SnapshotAt(std::int64_t ms, const ShowPhrases* phrases = nullptr);
// The same at effect N's moment, N from 1 to kLabelCount.
ShowSnapshot SnapshotOfEffect(int effect, const ShowPhrases* phrases = nullptr);

// Effect N played on its own from its moment, as a show file plays it.
struct EffectRun {
  ShowSnapshot start;           // the show at its moment (SnapshotOfEffect)
  std::uint16_t startStep = 0;  // the state whose tick lit label N; 0 for effect 1 (the press)
  // The ticks after the moment that still belong to it: the next one ends
  // it (it lights label N + 1; for effect 19 it is the show's last tick).
  std::uint32_t ticks = 0;
  std::int64_t lengthMs = 0;  // its span's length
};
EffectRun RunOfEffect(int effect, const ShowPhrases* phrases = nullptr);

// The show carries on from the snapshot, replacing what it played: its
// fields, the look of every label, the picture (DrawCount moves on so the
// host sees a new one and paints it) and the timer, whose
// interval and phase go to the host through ContinueTimer. The show's host
// and state table stay its own.
void TakeOver(Show& show, const ShowSnapshot& snapshot);

}  // namespace runline
