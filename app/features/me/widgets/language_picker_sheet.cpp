/*
 * Builds the picker's rows, shows them in a sheet and passes a valid choice to the caller's
 * setter. The sheet knows the follow row by an empty tag, whereas the preference expresses it as
 * an empty optional, so the tag is translated on the way out and back.
 */
#include "features/me/widgets/language_picker_sheet.h"

#include "core/language/app_languages.h"

#include <QVariantMap>

QList<LanguagePickerRow> languagePickerRows(const std::optional<QString>& currentTag, const QString& followLabel) {
  QList<LanguagePickerRow> rows;
  rows.append({QString(), followLabel, !currentTag.has_value()});
  for (const AppLanguage& language : AppLanguages::all()) {
    rows.append({language.tag, language.nativeName, currentTag == language.tag});
  }
  return rows;
}

std::optional<std::optional<QString>> pickedLanguageTag(const QVariant& answer) {
  // The type is checked first because an invalid variant also converts to an empty string and
  // would pass for the follow row.
  if (answer.typeId() != QMetaType::QString) return std::nullopt;
  const QString tag = answer.toString();
  // The outer optional holds a value and the inner one is empty: a choice was made, and it is "no
  // tag".
  if (tag.isEmpty()) return std::optional<QString>();
  if (!AppLanguages::byTag(tag)) return std::nullopt;
  return std::optional<QString>(tag);
}

QCoro::Task<void> showLanguagePickerSheet(const ViewContext& context, std::optional<QString> currentTag,
                                          QString followLabel, LanguageSetter setter, QString title) {
  QVariantList rows;
  for (const LanguagePickerRow& row : languagePickerRows(currentTag, followLabel)) {
    rows.append(QVariantMap{{QStringLiteral("tag"), row.tag},
                            {QStringLiteral("label"), row.label},
                            {QStringLiteral("checked"), row.checked}});
  }
  NamedViewRequest request;
  request.name = QString::fromLatin1(me_sheet_files::kLanguagePicker);
  request.arguments = {{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows}};
  request.dismissible = true;
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  // Made in a statement of its own: the by-value request must not be built inside the co_await
  // (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QVariant>> shown = dialogs->sheet(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return;
  const std::optional<std::optional<QString>> picked = pickedLanguageTag(*answer);
  // Tests the outer optional only, so the follow row still reaches the setter, with none.
  if (!picked) co_return;
  QCoro::Task<void> writing = setter(*picked);
  co_await std::move(writing);
}
