#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Reading, showing and colouring the stored speaker labels of transcript segments. The stored form is
// "Speaker " + a key (as a rule a capital letter) or "Unknown"; the older "說話者 " + key and "未知發言者"
// are read as the same labels.
class SpeakerLabels {
 public:
  static constexpr std::uint32_t kGrey = 0xFF9CA3AF;

  // The trimmed label is empty, "Unknown" or "未知發言者".
  static bool isUnknown(const QString& label);
  // "Speaker C", "說話者 C" and "C" give C; an unknown label, an empty rest or anything else gives none.
  static std::optional<QString> keyOf(const QString& label);
  // The stored form: "Unknown", or "Speaker " + the key (a bare name is prefixed as it stands).
  static QString display(const std::optional<QString>& label);
  // The shown form in the interface language; a label without key is shown as it stands.
  static QString localized(const QString& label);
  // The key of the i-th speaker: "A", "B", … wrapping after "Z"; empty for a negative i.
  static QString keyAt(int i);
  // The speaker's colour (ARGB): one of eight by the key's letter, grey without a key.
  static std::uint32_t colorOf(const QString& label);
  // colorOf at 18 % opacity over opaque white (ARGB, opaque).
  static std::uint32_t softOf(const QString& label);
};
