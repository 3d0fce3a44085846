// QML reads the table of the interface language through the L10n singleton; a switch of the interface
// language must reach existing bindings. l10n::tr() follows the same switch.

#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// Sets the platform locale for the duration of a test and restores it afterwards.
class PlatformLocale {
 public:
  // qgetenv returns an empty array both for an unset variable and for an empty one, so the flag is
  // what lets the destructor tell whether to restore the value or remove the variable.
  PlatformLocale() : saved_(qgetenv("LC_ALL")), wasSet_(qEnvironmentVariableIsSet("LC_ALL")) {}
  ~PlatformLocale() {
    if (wasSet_) {
      qputenv("LC_ALL", saved_);
    } else {
      qunsetenv("LC_ALL");
    }
    l10n::notifyInterfaceLanguageChanged();
  }
  void switchTo(const char* name) {
    // The variable has to change before the notification: bindings that are evaluated again in
    // response must already find the new locale.
    qputenv("LC_ALL", name);
    l10n::notifyInterfaceLanguageChanged();
  }

 private:
  QByteArray saved_;
  bool wasSet_;
};

}  // namespace

TEST(L10nQml, BindingsFollowTheInterfaceLanguage) {
  PlatformLocale platform;
  platform.switchTo("en_US.UTF-8");

  // Declared after the platform guard, so the object, the component and the engine are gone before
  // the guard restores the locale and sends its last notification.
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQml
import Tallowin
QtObject {
    property string title: L10n.t.tabToday
    property string failure: L10n.t.exportFailed("disk full")
    property string count: L10n.t.charsLabel(120)
}
)",
                    QUrl(QStringLiteral("qrc:/l10n_test/L10nBinding.qml")));
  ASSERT_TRUE(component.isReady()) << component.status() << " " << component.errorString().toStdString();
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();

  EXPECT_EQ(object->property("title").toString(), QStringLiteral("Today"));
  EXPECT_EQ(object->property("failure").toString(), QStringLiteral("Export failed: disk full"));
  EXPECT_EQ(object->property("count").toString(), QStringLiteral("120 chars"));

  // The object created above is kept. Its new texts can therefore come only from bindings that ran
  // again, including the two that call a method with arguments.
  platform.switchTo("de_DE.UTF-8");
  EXPECT_EQ(object->property("title").toString(), QStringLiteral("Heute"));
  EXPECT_EQ(object->property("failure").toString(), QStringLiteral("Export fehlgeschlagen: disk full"));
  EXPECT_EQ(object->property("count").toString(), QStringLiteral("120 Zeichen"));

  // A different region from the start: the language part alone selects the English table.
  platform.switchTo("en_GB.UTF-8");
  EXPECT_EQ(object->property("title").toString(), QStringLiteral("Today"));
}

TEST(L10nTr, FollowsTheInterfaceLanguageAndFallsBackToEnglish) {
  PlatformLocale platform;
  platform.switchTo("de_DE.UTF-8");
  EXPECT_EQ(l10n::tr().cancel(), QStringLiteral("Abbrechen"));
  platform.switchTo("it_IT.UTF-8");  // no Italian table
  EXPECT_EQ(l10n::tr().cancel(), QStringLiteral("Cancel"));
  platform.switchTo("C");
  EXPECT_EQ(l10n::tr().cancel(), QStringLiteral("Cancel"));
}
