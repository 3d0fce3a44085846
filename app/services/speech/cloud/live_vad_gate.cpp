/*
 * Treats each stretch as its voice followed by its silence, and carries the running totals from
 * one push() to the next. Voice clears the silence count and renews the hangover; silence uses up
 * the hangover before it counts.
 */
#include "services/speech/cloud/live_vad_gate.h"

#include <algorithm>

VadStep LiveVadGate::push(int chunkMs, int voicedMs) {
  if (chunkMs < 1) return {};
  const int v = std::clamp(voicedMs, 0, chunkMs);
  int silent = chunkMs - v;
  bool hadVoice = false;
  if (v > 0) {
    voiced_ += v;
    silence_ = 0;
    hangover_ = kHangoverMs;
    if (voiced_ < kSpeechStartMs) {
      // Too little voice to begin an utterance; silence in the same stretch throws it away.
      if (silent > 0) {
        voiced_ = 0;
        hangover_ = 0;
      }
      return {};
    }
    inSpeech_ = true;
    if (silent == 0) return {true, false};
    hadVoice = true;
  }
  const int spent = std::min(silent, hangover_);
  hangover_ -= spent;
  silent -= spent;
  if (silent > 0) {
    silence_ += silent;
    if (!inSpeech_) voiced_ = 0;
  }
  // An utterance can start and end in one push: with 300 of 1,000 ms voiced, 700 are silent, the
  // hangover takes 200, and the remaining 500 reach the limit.
  if (!inSpeech_ || silence_ < kEndSilenceMs) return {hadVoice && inSpeech_, false};
  inSpeech_ = false;
  voiced_ = 0;
  silence_ = 0;
  hangover_ = 0;
  return {false, true};
}
