// Speaker labels: reading the key out of stored labels (including the older Chinese form), the stored and
// the shown form, and the colours.

#include "services/speech/speakers/speaker_labels.h"
#include "core/language/current_locales.h"

#include <gtest/gtest.h>

namespace {

// Having no key and being unknown are separate answers: "c" has no key, yet it does not count as
// an unknown speaker.
struct KeyCase {
  const char* label;
  const char* key;  // nullptr: none
  bool unknown;
};

class SpeakerLabelKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SpeakerLabelKeys, ReadTheKeyAndTheUnknownForms) {
  const KeyCase& c = GetParam();
  // The labels include Chinese text, so the literals must be read as UTF-8.
  const QString label = QString::fromUtf8(c.label);
  const auto key = SpeakerLabels::keyOf(label);
  // The message is evaluated only when the expectation fails, which is when there is a key to
  // dereference.
  if (c.key == nullptr) EXPECT_FALSE(key.has_value()) << key->toStdString();
  else EXPECT_EQ(key, std::optional<QString>(QString::fromUtf8(c.key)));
  EXPECT_EQ(SpeakerLabels::isUnknown(label), c.unknown);
}

// Matching is case-sensitive. After the prefix a whole word such as "Guest" is a key, but without
// it only a single capital letter is, so "CD" has none. Surrounding and repeated spaces are
// ignored, and a blank label counts as unknown.
INSTANTIATE_TEST_SUITE_P(Labels, SpeakerLabelKeys,
                         ::testing::Values(KeyCase{"Speaker C", "C", false}, KeyCase{"說話者 C", "C", false},
                                           KeyCase{"C", "C", false}, KeyCase{"  Speaker  D ", "D", false},
                                           KeyCase{"Speaker Guest", "Guest", false}, KeyCase{"speaker c", nullptr, false},
                                           KeyCase{"c", nullptr, false}, KeyCase{"Speaker", nullptr, false},
                                           KeyCase{"CD", nullptr, false}, KeyCase{"Unknown", nullptr, true},
                                           KeyCase{"未知發言者", nullptr, true}, KeyCase{"   ", nullptr, true},
                                           KeyCase{"", nullptr, true}));

// Text that is neither keyed nor unknown is kept as a name: bare "Guest" gains the prefix. Already
// stored forms come back trimmed but otherwise unchanged, and a missing label is treated like an
// empty one.
TEST(SpeakerLabelForms, DisplayGivesTheStoredForm) {
  const std::vector<std::pair<std::optional<QString>, QString>> cases = {
      {QStringLiteral("說話者 C"), QStringLiteral("Speaker C")},
      {QStringLiteral("Guest"), QStringLiteral("Speaker Guest")},
      {QStringLiteral(" Speaker B "), QStringLiteral("Speaker B")},
      {QStringLiteral("C"), QStringLiteral("Speaker C")},
      {QStringLiteral("未知發言者"), QStringLiteral("Unknown")},
      {QStringLiteral(""), QStringLiteral("Unknown")},
      {std::nullopt, QStringLiteral("Unknown")},
  };
  for (const auto& [label, expected] : cases) EXPECT_EQ(SpeakerLabels::display(label), expected) << label.value_or("<none>").toStdString();
}

// Indexes count from 0, and 26 wraps to A, so a 27th speaker would share a letter with the first.
// A negative index does not wrap to Z but gives an empty key.
TEST(SpeakerLabelForms, KeyAtCountsLettersAndWraps) {
  EXPECT_EQ(SpeakerLabels::keyAt(0), QStringLiteral("A"));
  EXPECT_EQ(SpeakerLabels::keyAt(7), QStringLiteral("H"));
  EXPECT_EQ(SpeakerLabels::keyAt(25), QStringLiteral("Z"));
  EXPECT_EQ(SpeakerLabels::keyAt(26), QStringLiteral("A"));
  EXPECT_EQ(SpeakerLabels::keyAt(-1), QString());
}

TEST(SpeakerLabelForms, ColoursCycleByLetterAndUnkeyedLabelsAreGrey) {
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Speaker A")), 0xFF24324Au);
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Speaker B")), 0xFF118577u);
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("說話者 H")), 0xFFD6336Cu);
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Speaker I")), SpeakerLabels::colorOf(QStringLiteral("Speaker A")));
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Speaker 3")), SpeakerLabels::kGrey);
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Unknown")), SpeakerLabels::kGrey);
  EXPECT_EQ(SpeakerLabels::colorOf(QStringLiteral("Guest")), SpeakerLabels::kGrey);
  // 18 % of 0x24/0x32/0x4A over white: 0xD8, 0xDA, 0xDE.
  EXPECT_EQ(SpeakerLabels::softOf(QStringLiteral("Speaker A")), 0xFFD8DADEu);
  EXPECT_EQ(SpeakerLabels::softOf(QStringLiteral("Unknown")), 0xFFEDEEF1u);
}

// The locale is global state, so it is saved when the fixture is built, before the test body
// changes it, and put back in TearDown even if an expectation failed.
class SpeakerLabelLocalized : public ::testing::Test {
 protected:
  void TearDown() override { setCurrentAppLocale(saved_); }
  std::optional<AppLocale> saved_ = currentAppLocale();
};

// Only the prefix is translated and the key is kept. Unlike display, localized leaves a bare
// "Guest" without a prefix.
TEST_F(SpeakerLabelLocalized, FollowsTheInterfaceLanguage) {
  setCurrentAppLocale(AppLocale(QStringLiteral("en")));
  EXPECT_EQ(SpeakerLabels::localized(QStringLiteral("說話者 C")), QStringLiteral("Speaker C"));
  EXPECT_EQ(SpeakerLabels::localized(QStringLiteral("Unknown")), QStringLiteral("Unknown speaker"));
  EXPECT_EQ(SpeakerLabels::localized(QStringLiteral("Guest")), QStringLiteral("Guest"));
  // Switching within one test shows that the language is read at each call and not held from the
  // first.
  setCurrentAppLocale(AppLocale(QStringLiteral("fr")));
  EXPECT_EQ(SpeakerLabels::localized(QStringLiteral("Speaker C")), QStringLiteral("Intervenant C"));
  EXPECT_EQ(SpeakerLabels::localized(QStringLiteral("")), QStringLiteral("Intervenant inconnu"));
}

}  // namespace
