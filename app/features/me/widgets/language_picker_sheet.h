#pragma once

#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// One row of the language picker: the follow row (tag "") or a language of the table.
struct LanguagePickerRow {
  QString tag;
  QString label;
  bool checked = false;

  bool operator==(const LanguagePickerRow&) const = default;
};

// The follow row, then the eleven languages in table order with their native names. The follow row is
// checked when no tag is stored; a language when its tag equals `currentTag` exactly, so a stored tag
// of no table entry checks no row at all.
QList<LanguagePickerRow> languagePickerRows(const std::optional<QString>& currentTag, const QString& followLabel);

// The sheet's answer as a preference: the follow row's "" is none, a tag of the table is itself.
// Anything else (no text, an unknown tag) is no choice at all: nullopt outside, and nothing is written.
std::optional<std::optional<QString>> pickedLanguageTag(const QVariant& answer);

// Writes (or removes, with none) one language preference.
using LanguageSetter = std::function<QCoro::Task<void>(std::optional<QString>)>;

// Opens the language picker over the caller's view and hands a choice to `setter`, awaiting it; a
// dismissed sheet writes nothing. A failure of the setter reaches the caller.
QCoro::Task<void> showLanguagePickerSheet(const ViewContext& context, std::optional<QString> currentTag,
                                          QString followLabel, LanguageSetter setter, QString title);

namespace me_sheet_files {
inline constexpr auto kLanguagePicker = "features/me/widgets/LanguagePickerSheet.qml";
}  // namespace me_sheet_files
