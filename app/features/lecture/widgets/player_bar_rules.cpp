/*
 * Turns playback numbers into what a seek slider and its time label need, and a slider value back
 * into a position.
 */
#include "features/lecture/widgets/player_bar_rules.h"

#include "core/language/language_utils.h"

#include <QtMath>

#include <algorithm>

namespace player_bar_rules {

qint64 totalMs(std::optional<qint64> duration) { return duration.value_or(0); }

qint64 sliderMaximum(qint64 totalMs) { return std::max<qint64>(totalMs, 1); }

// The maximum must not be below 0, or std::clamp is undefined; sliderMaximum gives at least 1.
qint64 sliderValue(qint64 positionMs, qint64 maximum) { return std::clamp<qint64>(positionMs, 0, maximum); }

QString timeText(qint64 positionMs, qint64 totalMs) {
  return LanguageUtils::formatTimestamp(positionMs) + QStringLiteral(" / ") + LanguageUtils::formatTimestamp(totalMs);
}

qint64 seekTarget(double sliderValue) { return qRound64(sliderValue); }

}  // namespace player_bar_rules
