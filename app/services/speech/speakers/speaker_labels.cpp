/*
 * Converts between the stored label, its bare key, the text shown and the colours. Both the
 * current and the older prefix are accepted on reading, but display produces only the current one,
 * so labels passed through it end up in a single form. Text and colour both depend on keyOf, so a
 * label without a key is shown unchanged and coloured grey.
 */
#include "services/speech/speakers/speaker_labels.h"

#include "l10n/l10n.h"

#include <array>
#include <cmath>

namespace {

// The trailing space is part of the match: "SpeakerA" has no key.
const QString kSpeakerPrefix = QStringLiteral("Speaker ");
const QString kLegacyPrefix = QStringLiteral("說話者 ");
const QString kUnknown = QStringLiteral("Unknown");
const QString kLegacyUnknown = QStringLiteral("未知發言者");

constexpr std::array<std::uint32_t, 8> kPalette = {0xFF24324A, 0xFF118577, 0xFFF08C00, 0xFF7048E8,
                                                   0xFF1971C2, 0xFFE8590C, 0xFF0CA678, 0xFFD6336C};

}  // namespace

bool SpeakerLabels::isUnknown(const QString& label) {
  const QString trimmed = label.trimmed();
  return trimmed.isEmpty() || trimmed == kUnknown || trimmed == kLegacyUnknown;
}

std::optional<QString> SpeakerLabels::keyOf(const QString& label) {
  const QString trimmed = label.trimmed();
  if (isUnknown(trimmed)) return std::nullopt;
  for (const QString& prefix : {kSpeakerPrefix, kLegacyPrefix}) {
    if (trimmed.startsWith(prefix)) {
      const QString rest = trimmed.mid(prefix.size()).trimmed();
      if (rest.isEmpty()) return std::nullopt;
      return rest;
    }
  }
  // Without a prefix only a single capital counts, so a name such as "Anna" is not taken for a
  // key.
  if (trimmed.size() == 1 && trimmed[0] >= QLatin1Char('A') && trimmed[0] <= QLatin1Char('Z')) return trimmed;
  return std::nullopt;
}

QString SpeakerLabels::display(const std::optional<QString>& label) {
  const QString trimmed = label.value_or(QString()).trimmed();
  if (isUnknown(trimmed)) return kUnknown;
  if (trimmed.startsWith(kSpeakerPrefix)) return trimmed;
  if (trimmed.startsWith(kLegacyPrefix)) return kSpeakerPrefix + trimmed.mid(kLegacyPrefix.size()).trimmed();
  return kSpeakerPrefix + trimmed;
}

QString SpeakerLabels::localized(const QString& label) {
  if (isUnknown(label)) return l10n::tr().unknownSpeaker();
  if (const auto key = keyOf(label)) return l10n::tr().speakerLabel(*key);
  return label;
}

QString SpeakerLabels::keyAt(int i) {
  if (i < 0) return QString();
  // Index 27 gives "B" again, so keys are distinct only for the first 26 speakers.
  return QString(QChar(u'A' + i % 26));
}

std::uint32_t SpeakerLabels::colorOf(const QString& label) {
  const auto key = keyOf(label);
  if (!key || key->isEmpty()) return kGrey;
  const int c = key->at(0).unicode();
  // Keeps the palette index from going negative; "Speaker 3" is grey because the code of "3" is
  // 51.
  if (c < 65) return kGrey;
  // Colours repeat every eight letters: "I" is 73 - 65 = 8, which wraps to the colour of "A".
  return kPalette[static_cast<std::size_t>((c - 65) % 8)];
}

std::uint32_t SpeakerLabels::softOf(const QString& label) {
  const std::uint32_t color = colorOf(label);
  constexpr double kOpacity = 0.18;
  std::uint32_t result = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    const double channel = static_cast<double>((color >> shift) & 0xFF);
    // A channel of 36 becomes 6.48 + 209.1, rounded to 216; results lie between 209 and 255.
    const auto blended = static_cast<std::uint32_t>(std::lround(channel * kOpacity + 255.0 * (1.0 - kOpacity)));
    result |= (blended & 0xFF) << shift;
  }
  return result;
}
