// The Qt text-to-speech adaptor: the mapping of the card's rates and pitches onto Qt's scale.

#include "platform/tts/qt_text_to_speech_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(QtTextToSpeechEngineTest, CardRatesMapOntoQtsScale) {
  struct Case {
    double card;
    double qt;
  };
  // 0.38, 0.48, 0.58 and 0.72 are the card's 0.8x, 1.0x, 1.2x and 1.5x.
  const Case cases[] = {{0.48, 0.0},   {0.38, std::log2(0.38 / 0.48)}, {0.58, std::log2(0.58 / 0.48)},
                        {0.72, std::log2(0.72 / 0.48)}, {0.96, 1.0}, {0.24, -1.0}, {5.0, 1.0}, {0.0, -1.0}, {-1.0, -1.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(QtTextToSpeechEngine::qtRate(c.card), c.qt, 1e-9) << c.card;
  }
  double previous = -2.0;
  for (double card = 0.0; card <= 1.2; card += 0.01) {
    const double qt = QtTextToSpeechEngine::qtRate(card);
    EXPECT_GE(qt, previous) << card;
    EXPECT_GE(qt, -1.0);
    EXPECT_LE(qt, 1.0);
    previous = qt;
  }
  EXPECT_EQ(QtTextToSpeechEngine::qtPitch(1.0), 0.0);
  EXPECT_EQ(QtTextToSpeechEngine::qtPitch(4.0), 1.0);
}

}  // namespace
