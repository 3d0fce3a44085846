#pragma once

// What the voice-activity gate says about one stretch of audio.
struct VadStep {
  bool speaking = false;
  bool endOfUtterance = false;

  friend bool operator==(const VadStep&, const VadStep&) = default;
};

// Decides from voiced milliseconds per stretch of audio when an utterance starts and when it ends:
// speech counts once 250 ms of voice came together, and ends after 500 ms of silence beyond a hangover
// of 200 ms that every voiced stretch renews.
class LiveVadGate {
 public:
  static constexpr int kSpeechStartMs = 250;
  static constexpr int kEndSilenceMs = 500;
  static constexpr int kHangoverMs = 200;

  // A stretch of `chunkMs` milliseconds of which `voicedMs` were voiced (held within 0..chunkMs).
  VadStep push(int chunkMs, int voicedMs);

  bool inSpeech() const { return inSpeech_; }

 private:
  int voiced_ = 0;
  int silence_ = 0;
  int hangover_ = 0;
  bool inSpeech_ = false;
};
