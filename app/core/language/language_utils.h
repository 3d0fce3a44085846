#pragma once

#include <QString>
#include <QStringList>

// Small language and time helpers over the language table.
class LanguageUtils {
 public:
  // "mm:ss" of a position in milliseconds; minutes are not wrapped at 60 (3,725,000 ms is "62:05").
  // A negative position reads as 0.
  static QString formatTimestamp(qint64 milliseconds);

  // The native name of the language with that speech code, else the code itself.
  static QString labelOf(const QString& sttCode);

  // The eleven speech codes in table order.
  static QStringList transcriptionLangs();

  // The operating system's speech locale for a speech code: the table's, else the code with "-" as "_".
  static QString toSpeechLocale(const QString& sttCode);

  // The best of the available speech locale ids for a speech code: the same locale (ignoring case and
  // "-"/"_"), else the first of the same language, else toSpeechLocale(sttCode). Returns ids as written.
  static QString matchSpeechLocale(const QString& sttCode, const QStringList& availableIds);
};
