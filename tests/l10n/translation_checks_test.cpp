// Checks over the translation files themselves (app/l10n/*.json) against app/l10n/GLOSSARY.md:
//  - the screens whose translation is finished have every key in every language file;
//  - a translated text equal to its English text is on the glossary's list of kept texts;
//  - a key that zh_Hant.json leaves to the Simplified table is on the glossary's list of texts written
//    alike in both scripts, or its Simplified text is one that the Simplified-to-Traditional converter
//    leaves unchanged (so the inherited text is right in Traditional script too);
//  - the tab names of the glossary are the tables' own.

#include "core/app_locale.h"
#include "l10n/app_localizations_delegate.h"
#include "services/speech/s2tw_converter.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>

namespace {

using test_support::buildDir;
using test_support::sourceDir;

const QStringList kTranslated = {"ar", "de", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh_Hant"};

// The screens (the "context" of each key in en.json) whose texts are translated in full.
const std::set<std::string> kFinishedScreens = {
    // Lecture screens.
    "Lecture detail page (`LectureDetailPage`): page and menu",
    "Lecture detail page: dialogs",
    "Lecture detail page: snack bars",
    "Processing guide (`LectureWorkflowGuide`, two steps at the top of the lecture detail page)",
    "Cloud-transcription barrier (`CloudSttLoadingOverlay`, over every page while a whole recording is "
    "transcribed)",
    "Transcript timeline of the lecture detail page",
    "AI summary card (`SummaryCard`, with `TaskAssignmentList` for the tasks section)",
    "Spoken summary (one text, read aloud with the text-to-speech engine; its parts are joined with one blank)",
    "Player bar (`LecturePlayerBar`) and the banner shown in its place (`TranscriptOnlyBanner`)",
    "Lecture diagram (`LectureDiagramArt`, `LectureDiagramFullscreen`)",
    "Related-materials sheet (`showLectureMaterialsSheet`, opened before the AI content of a lecture that "
    "belongs to a course is generated)",
    "Rename dialog of a recording (`showRenameRecordingDialog`)",
    // Shell, today page, course list and common texts.
    "App shell (`AppShell`)",
    "Top bar of every page (`AppBar`)",
    "Today page (`TodayPage`)",
    "Course list (`LecturesPage`) and a course's action sheet (`showCourseListActions`)",
    "Create-course dialog (`CreateCourseDialog`; title `addCourse`; buttons `cancel` and `add`; nothing "
    "happens on `add` while the trimmed name is empty)",
    "Rename-course dialog (`showRenameCourseDialog`; buttons `cancel` and `save`)",
    "Live-text page (`LiveTextPage`, route \"/recording/:id/live\")",
    "Bookmarks page (`BookmarksPage`)",
    "Recording screen (`RecordingPage`), segment correction (`showSegmentCorrectConfirmDialog`) and the "
    "Whisper model sheet (`showWhisperModelSheet`)",
    "Common texts",
    // Review and quiz.
    "Review tab",
    "Quiz scope sheet",
    "Quiz session",
    // Recording and speech.
    "Recording screen (`RecordingPage`)",
    "Actions on a transcript segment and the segment editor",
    "Recording session and microphone capture",
    "Speech providers",
    "Engine sheet and engine labels",
    "Speech model sheet (the on-device model)",
    "Whisper model sheet",
    "Segment-length sheet",
    "Whisper server: connection test and client",
    "Transcription of a whole recording through ChatGPT",
    "Audio import",
    "Playback, speaker labels and export",
    // AI services and consent.
    "AI gateway and vendor settings",
    "Vendor chat clients",
    "ChatGPT sign-in",
    "ChatGPT image generation",
    "AI tasks",
    "Hand-off to the ChatGPT web page",
    "Lecture merge",
    "Consent dialogs",
    // Courses, materials and knowledge.
    "Shared by many screens",
    "Course hub (the page of one course)",
    "Course hub: merge dialog of class recordings",
    "Pre-class preview card of the course hub",
    "Course materials page and the lecture's materials sheet",
    "Material detail page",
    "Reader of a material",
    "Knowledge map of a course",
    // AI settings screen.
    "AI settings screen: vendor and model",
    "AI settings screen: base URL of the OpenAI-compatible server (shown only for that vendor)",
    "AI settings screen: API key (every vendor but the ChatGPT plan)",
    "AI settings screen: connection test (button in the key card and in the ChatGPT card)",
    "AI settings screen: ChatGPT sign-in card (vendor ChatGPT plan)",
    "AI settings screen: note at the foot of the screen",
    // Account screens.
    "Failures of the account service",
    "Account form fields",
    "Sign-in screen (`LoginPage`)",
    "Registration and password reset by e-mail code (`EmailCodeFlowPage`)",
    "Account card (`AccountCard`)",
    "Account and privacy screen (`AccountPage`)",
    // Me tab.
    "Me tab: title, settings tiles and language picker",
    "Me tab: ability-model card",
    // Start-up.
    "Start-up of the application (a second copy on the same data)",
};

nlohmann::ordered_json readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return nlohmann::ordered_json::object();
  }
  return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

const nlohmann::ordered_json& source() {
  static const auto json = readJson(sourceDir() + QStringLiteral("/app/l10n/en.json"));
  return json;
}

// Plain "key": "text" pairs of one language file.
std::map<std::string, QString> languageFile(const QString& stem) {
  std::map<std::string, QString> texts;
  const auto json = readJson(sourceDir() + QStringLiteral("/app/l10n/%1.json").arg(stem));
  for (const auto& [key, value] : json.items()) {
    if (!key.starts_with('@')) texts.emplace(key, QString::fromStdString(value.get<std::string>()));
  }
  return texts;
}

QString englishText(const std::string& key) { return QString::fromStdString(source().at(key).get<std::string>()); }

// The lines of one "## " section of the glossary, without its heading.
QStringList glossarySection(const QString& heading) {
  QFile file(sourceDir() + QStringLiteral("/app/l10n/GLOSSARY.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList section;
  bool inside = false;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("## "))) {
      inside = line.mid(3).trimmed() == heading;
      continue;
    }
    if (inside) section << line;
  }
  return section;
}

// The cells of the table rows of a section, header and rule lines left out.
std::vector<QStringList> tableRows(const QStringList& section) {
  std::vector<QStringList> rows;
  bool header = true;
  for (const QString& line : section) {
    if (!line.startsWith(QLatin1Char('|'))) {
      header = true;
      continue;
    }
    if (header || line.startsWith(QStringLiteral("|---"))) {
      header = line.startsWith(QStringLiteral("|---")) ? false : header;
      continue;
    }
    QStringList cells = line.split(QLatin1Char('|'));
    cells = cells.mid(1, cells.size() - 2);
    for (QString& cell : cells) cell = cell.trimmed();
    rows.push_back(cells);
  }
  return rows;
}

QString unquoteKey(const QString& cell) {
  QString key = cell;
  key.remove(QLatin1Char('`'));
  return key;
}

// key -> languages whose text may equal the English one.
std::map<std::string, QStringList> keptTexts() {
  std::map<std::string, QStringList> kept;
  for (const QStringList& row : tableRows(glossarySection(QStringLiteral("Kept texts")))) {
    if (row.size() < 2) continue;
    kept[unquoteKey(row[0]).toStdString()] = row[1].split(QStringLiteral(", "));
  }
  return kept;
}

std::set<std::string> writtenAlike() {
  std::set<std::string> keys;
  static const QRegularExpression quoted(QStringLiteral("`([A-Za-z0-9_]+)`"));
  for (const QString& line : glossarySection(QStringLiteral("Written alike in both Chinese scripts"))) {
    for (const auto& match : quoted.globalMatch(line)) keys.insert(match.captured(1).toStdString());
  }
  return keys;
}

}  // namespace

TEST(TranslationFiles, GlossaryListsAreReadable) {
  // The checks below lean on these lists; an edit that breaks their form must not empty them silently.
  EXPECT_GE(keptTexts().size(), 3u);
  EXPECT_TRUE(keptTexts().contains("answerWrong"));
  EXPECT_GE(writtenAlike().size(), 30u);
  EXPECT_TRUE(writtenAlike().contains("cancel"));
}

TEST(TranslationFiles, FinishedScreensHaveEveryKeyInEveryLanguage) {
  std::vector<std::string> finishedKeys;
  std::set<std::string> screensSeen;
  for (const auto& [key, value] : source().items()) {
    if (!key.starts_with('@') || key.starts_with("@@")) continue;
    const std::string screen = value.value("context", "");
    if (kFinishedScreens.contains(screen)) {
      finishedKeys.push_back(key.substr(1));
      screensSeen.insert(screen);
    }
  }
  // Every listed screen still exists in the source table (a renamed screen would drop its keys), and
  // every key belongs to a listed screen: all tables are finished.
  EXPECT_EQ(screensSeen.size(), kFinishedScreens.size());
  EXPECT_EQ(finishedKeys.size(), 633u);
  for (const QString& stem : kTranslated) {
    if (stem == QStringLiteral("zh_Hant")) continue;  // holds only what differs from zh
    const auto texts = languageFile(stem);
    for (const std::string& key : finishedKeys) {
      EXPECT_TRUE(texts.contains(key)) << stem.toStdString() << ".json lacks " << key;
    }
  }
}

TEST(TranslationFiles, TextsEqualToEnglishAreKeptOnPurpose) {
  const auto kept = keptTexts();
  for (const QString& stem : kTranslated) {
    for (const auto& [key, text] : languageFile(stem)) {
      if (text != englishText(key)) continue;
      const auto entry = kept.find(key);
      const bool allowed = entry != kept.end() && entry->second.contains(stem);
      EXPECT_TRUE(allowed) << stem.toStdString() << ".json: " << key << " is the English text \"" << text.toStdString()
                           << "\" but not on the glossary's list of kept texts";
    }
  }
}

TEST(TranslationFiles, TraditionalChineseInheritsOnlyTextsWrittenAlike) {
  QFile dictionary(buildDir() + QStringLiteral("/data/assets/opencc/s2twp.txt"));
  ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly)) << dictionary.fileName().toStdString();
  const S2twConverter converter = S2twConverter::parse(QString::fromUtf8(dictionary.readAll()));
  const auto alike = writtenAlike();
  const auto simplified = languageFile(QStringLiteral("zh"));
  const auto traditional = languageFile(QStringLiteral("zh_Hant"));
  int inherited = 0;
  for (const auto& [key, text] : simplified) {
    if (traditional.contains(key)) continue;
    ++inherited;
    if (alike.contains(key)) continue;
    EXPECT_EQ(converter.convert(text), text)
        << key << ": zh_Hant.json inherits \"" << text.toStdString() << "\", which reads differently in Traditional script";
  }
  EXPECT_GT(inherited, 0);
  // A key written alike is not given a Traditional text of its own.
  for (const std::string& key : alike) {
    EXPECT_FALSE(traditional.contains(key)) << key << " is written alike but zh_Hant.json overrides it";
  }
}

TEST(TranslationFiles, FrenchMarksNeverWrapAlone) {
  // A blank before ; : ! ? » or after « lets the mark start or end a line on its own; French sets a
  // narrow no-break space there.
  const QString marks = QStringLiteral(";:!?»");
  for (const auto& [key, text] : languageFile(QStringLiteral("fr"))) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      const bool blank = text[i] == QLatin1Char(' ') || text[i] == QChar(0x00A0);
      EXPECT_FALSE(blank && marks.contains(text[i + 1])) << key << ": \"" << text.toStdString() << "\"";
      EXPECT_FALSE(text[i] == QChar(0x00AB) && (text[i + 1] == QLatin1Char(' ') || text[i + 1] == QChar(0x00A0)))
          << key << ": \"" << text.toStdString() << "\"";
    }
  }
}

TEST(TranslationFiles, TabNamesAreTheGlossarysWords) {
  const auto rows = tableRows(glossarySection(QStringLiteral("Tabs and places")));
  ASSERT_EQ(rows.size(), 11u);
  for (const QStringList& row : rows) {
    ASSERT_GE(row.size(), 6);
    const QString stem = row[0];
    SCOPED_TRACE(stem.toStdString());
    const AppLocalizations& table = lookupAppLocalizations(AppLocale::fromTag(QString(stem).replace(QLatin1Char('_'), QLatin1Char('-'))));
    EXPECT_EQ(table.tabToday(), row[1]);
    EXPECT_EQ(table.tabLectures(), row[2]);
    EXPECT_EQ(table.tabReview(), row[3]);
    EXPECT_EQ(table.tabMe(), row[4]);
    EXPECT_EQ(table.aiSettings(), row[5]);
  }
}

TEST(TranslationFiles, SignInWordsAreTheGlossarysWords) {
  const auto rows = tableRows(glossarySection(QStringLiteral("Signing in and the account")));
  ASSERT_EQ(rows.size(), 11u);
  for (const QStringList& row : rows) {
    ASSERT_GE(row.size(), 4);
    const QString stem = row[0];
    SCOPED_TRACE(stem.toStdString());
    const AppLocalizations& table =
        lookupAppLocalizations(AppLocale::fromTag(QString(stem).replace(QLatin1Char('_'), QLatin1Char('-'))));
    EXPECT_EQ(table.signIn(), row[1]);
    EXPECT_EQ(table.signOut(), row[2]);
    EXPECT_EQ(table.clear(), row[3]);
  }
}
