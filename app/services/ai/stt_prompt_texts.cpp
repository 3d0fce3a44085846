/*
 * Builds the course and terms lines of the speech-recognition prompt from a constant table with
 * one row per language. The static functions narrow their input step by step: a speech code or a
 * locale is turned into a table tag, and forLanguageTag copies that tag's row into an
 * SttPromptTexts. The line methods then fill that object's templates.
 */
#include "services/ai/stt_prompt_texts.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"

#include <QHash>

namespace {

// Fills the one placeholder a template holds; the value is inserted as it is.
QString fill(const QString& templ, QStringView placeholder, const QString& value) {
  // Searches the template and never the output, so a value that itself contains the placeholder is
  // left alone. With "Common terms: %terms%" the match is at 14: the first 14 characters are
  // copied, the value follows, and from becomes 14 + 7 = 21, the end, which leaves an empty rest.
  QString out;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = templ.indexOf(placeholder, from);
    if (at < 0) break;
    out += QStringView(templ).sliced(from, at - from);
    out += value;
    from = at + placeholder.size();
  }
  out += QStringView(templ).sliced(from);
  return out;
}

struct Row {
  // Points to string literals, which live as long as the program, so copying a Row is cheap.
  const char16_t* course;
  const char16_t* terms;
  const char16_t* listSep;
};

// By prompt-table tag, in the tables' order.
const QHash<QString, Row>& rows() {
  static const QHash<QString, Row> table{
      {QStringLiteral("en"), {u"This course is %name%.", u"Common terms: %terms%", u", "}},
      {QStringLiteral("ar"), {u"هذا المقرر هو %name%.", u"المصطلحات الشائعة: %terms%", u"، "}},
      {QStringLiteral("de"), {u"Dieser Kurs ist %name%.", u"Häufige Begriffe: %terms%", u", "}},
      {QStringLiteral("es"), {u"Este curso es %name%.", u"Términos frecuentes: %terms%", u", "}},
      {QStringLiteral("fr"), {u"Ce cours est %name%.", u"Termes fréquents : %terms%", u", "}},
      {QStringLiteral("hi"), {u"यह पाठ्यक्रम %name% है।", u"सामान्य शब्द: %terms%", u", "}},
      {QStringLiteral("pt-BR"), {u"Este curso é %name%.", u"Termos comuns: %terms%", u", "}},
      {QStringLiteral("ja"), {u"この授業は%name%です。", u"よく使われる用語：%terms%", u"、"}},
      {QStringLiteral("ko"), {u"이 강의는 %name%입니다.", u"자주 쓰는 용어: %terms%", u", "}},
      {QStringLiteral("zh-Hans"), {u"本课程是%name%。", u"常用术语：%terms%", u"、"}},
      {QStringLiteral("zh-Hant"), {u"本課程是%name%。", u"常用術語：%terms%", u"、"}},
  };
  return table;
}

}  // namespace

QString SttPromptTexts::courseLine(const QString& name) const { return fill(courseTemplate, u"%name%", name); }

QString SttPromptTexts::termsLine(const QStringList& words) const {
  return fill(termsTemplate, u"%terms%", words.join(listSep));
}

SttPromptTexts SttPromptTexts::forLanguageTag(const QString& tag) {
  const auto found = rows().constFind(tag);
  // The "en" row must stay in the table, since every unknown tag ends here. operator[] on a const
  // QHash returns by value, so the conditional yields a temporary Row that the reference keeps
  // alive until the return.
  const Row& row = found != rows().constEnd() ? *found : rows()[QStringLiteral("en")];
  return {QString::fromUtf16(row.course), QString::fromUtf16(row.terms), QString::fromUtf16(row.listSep)};
}

SttPromptTexts SttPromptTexts::forSttCode(const std::optional<QString>& sttCode) {
  // Speech codes are not table tags ("zh-CN" has no row), hence the way through AppLanguages.
  const std::optional<AppLanguage> language = sttCode ? AppLanguages::bySttCode(*sttCode) : std::nullopt;
  return language ? forLanguageTag(language->tag) : current();
}

SttPromptTexts SttPromptTexts::current() {
  std::optional<AppLocale> locale = currentAiOutputLocale();
  if (!locale) locale = currentAppLocale();
  if (!locale) locale = AppLocale::platform();
  return forLanguageTag(AppLanguages::resolve(locale).tag);
}
