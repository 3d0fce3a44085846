#pragma once

#include <QString>

// A locale as the application understands it: a language code, an optional script and an optional
// region, exactly as given. Unlike QLocale it never invents a script or a region ("zh_TW" stays
// language "zh", region "TW", no script), which the language table's resolution relies on.
class AppLocale {
 public:
  AppLocale() = default;
  explicit AppLocale(QString languageCode, QString scriptCode = {}, QString regionCode = {});

  // Parses a BCP-47-like tag ("zh-Hant-TW", "pt_BR", "en"). Subtags are told apart by their shape: four
  // letters a script, two letters or three digits a region; anything else after the language is ignored.
  static AppLocale fromTag(const QString& tag);

  // Parses a POSIX locale name as the platform gives it ("zh_TW.UTF-8", "sr_RS@latin", "C", "POSIX").
  // "C", "POSIX" and an empty name give an empty locale.
  static AppLocale fromPlatformName(const QString& name);

  // The platform's current locale: on Linux the first of LC_ALL, LC_MESSAGES, LANG that is set; on
  // other platforms the system locale's name.
  static AppLocale platform();

  const QString& languageCode() const { return language_; }
  const QString& scriptCode() const { return script_; }
  const QString& regionCode() const { return region_; }
  bool isEmpty() const { return language_.isEmpty(); }

  // "zh-Hant-TW" form, empty parts left out.
  QString toTag() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;

 private:
  QString language_;
  QString script_;
  QString region_;
};
