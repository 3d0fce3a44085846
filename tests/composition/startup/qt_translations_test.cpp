// Qt's own translations: which files a language tries, and the root view's state installing the
// interface language's file at start-up and after a language change (Qt's English where Qt has none).

#include "composition/startup/penwick_app.h"
#include "composition/startup/qt_translations.h"
#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"
#include "platform/platform_providers.h"

#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using test_support::awaitTask;

namespace {

// Looks the label up through the translators installed in the application. Without a match
// `translate` returns the source text, so "Close" can mean either English or no file; the tests
// tell these apart by `installedFile()`.
QString qtCloseLabel() { return QCoreApplication::translate("QPlatformTheme", "Close"); }

// The tag must be one of the table's: the optional is dereferenced unchecked.
AppLanguage language(const char* tag) { return *AppLanguages::byTag(QString::fromLatin1(tag)); }

// The names carry no ".qm" suffix, and their order is the order of trial. The region need not be
// in the tag: plain "ar" still tries "qtbase_ar_SA" first.
TEST(QtTranslations, EachLanguageTriesItsRegionThenItsLanguage) {
  const struct {
    const char* tag;
    QStringList files;
  } cases[] = {
      {"zh-Hant", {"qtbase_zh_TW", "qtbase_zh"}}, {"zh-Hans", {"qtbase_zh_CN", "qtbase_zh"}},
      {"pt-BR", {"qtbase_pt_BR", "qtbase_pt"}},   {"ar", {"qtbase_ar_SA", "qtbase_ar"}},
      {"hi", {"qtbase_hi_IN", "qtbase_hi"}},      {"en", {"qtbase_en_US", "qtbase_en"}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtTranslations::fileNames(language(c.tag)), c.files) << c.tag;
}

class QtTranslationsInstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Arabic file stands for the whole set. A skip in `SetUp` keeps the test body from
    // running.
    if (!QFile::exists(QDir(QtTranslations::defaultDirectory()).filePath(QStringLiteral("qtbase_ar.qm")))) {
      GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n, scripts/install-deps.sh)";
    }
  }
};

TEST_F(QtTranslationsInstalled, TheStandardCloseLabelFollowsTheInstalledLanguage) {
  const struct {
    const char* tag;
    bool hasFile;
    const char* file;
    const char* close;
  } cases[] = {
      {"ar", true, "qtbase_ar", "أغلق"},
      {"zh-Hant", true, "qtbase_zh_TW", "關閉"},
      {"hi", false, "", "Close"},  // Qt has no Hindi file: its English
      {"de", true, "qtbase_de", "Schließen"},
      {"en", true, "qtbase_en", "Close"},
  };
  {
    // One object serves all rows, so their order matters: "hi" comes after "zh-Hant" and shows
    // that the previous file is taken out, as the label would otherwise stay Chinese.
    QtTranslations translations;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.tag);
      EXPECT_EQ(translations.use(language(c.tag)), c.hasFile);
      EXPECT_EQ(translations.installedFile(), QString::fromLatin1(c.file));
      EXPECT_EQ(qtCloseLabel(), QString::fromUtf8(c.close));
    }
    // The last row leaves the label at "Close", which would prove nothing about the destructor;
    // Arabic makes the removal visible.
    translations.use(language("ar"));
  }
  // Gone with its owner.
  EXPECT_EQ(qtCloseLabel(), QStringLiteral("Close"));
}

TEST_F(QtTranslationsInstalled, TheRootViewStateInstallsTheInterfaceLanguageAtStartAndOnAChange) {
  auto store = std::make_shared<test_support::InMemoryPreferenceStore>();
  rx::ProviderContainer container({preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(store)),
                                   localePrefsOverride(LocalePrefs(QStringLiteral("ar"), std::nullopt, std::nullopt))});
  const std::shared_ptr<LocalePrefsNotifier> prefs = container.read(localePrefsProvider.notifier);
  {
    PenwickApp app(container);
    EXPECT_EQ(qtCloseLabel(), QStringLiteral("أغلق"));
    awaitTask(prefs->setApp(QStringLiteral("zh-Hant")));
    EXPECT_EQ(qtCloseLabel(), QStringLiteral("關閉"));
    awaitTask(prefs->setApp(QStringLiteral("hi")));
    EXPECT_EQ(qtCloseLabel(), QStringLiteral("Close"));
    // Back to Arabic for the same reason: the label after the scope must differ from the one
    // before it.
    awaitTask(prefs->setApp(QStringLiteral("ar")));
  }
  EXPECT_EQ(qtCloseLabel(), QStringLiteral("Close"));
  // This fixture has no tear-down, and the last change left the interface locale at "ar".
  setCurrentAppLocale(std::nullopt);
}

}  // namespace
