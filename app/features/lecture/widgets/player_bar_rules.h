#pragma once

#include <QString>

#include <optional>

// What the lecture player bar shows of the playback state: the total, the slider's range and value, the
// time text, and where a slider position seeks.
namespace player_bar_rules {

// The total in whole milliseconds: the reported duration, 0 while none is reported.
qint64 totalMs(std::optional<qint64> duration);
// The slider's maximum: the total, at least 1 (a slider from 0 to 0 cannot move).
qint64 sliderMaximum(qint64 totalMs);
// The slider's value: the latest position, clamped to 0 .. maximum.
qint64 sliderValue(qint64 positionMs, qint64 maximum);
// "mm:ss / mm:ss" of the position and the total.
QString timeText(qint64 positionMs, qint64 totalMs);
// The position a slider value seeks to: the nearest whole millisecond.
qint64 seekTarget(double sliderValue);

}  // namespace player_bar_rules
