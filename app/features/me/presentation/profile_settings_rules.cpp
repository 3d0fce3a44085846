/*
 * Holds the decisions behind the profile settings page, without access to the stored preferences
 * or the view. shortAddress is for display only, while probeAddress keeps the full text; both fall
 * back to the same default when the address is blank. The placeholder rows live in one fixed
 * table, and mockSettingsItemAt finds a row by its position counted across the groups, the same
 * numbering that the view model's groups() hands to QML.
 */
#include "features/me/presentation/profile_settings_rules.h"

#include "core/text_trim.h"
#include "platform/launcher/url_launcher.h"
#include "services/speech/transcription_settings.h"

#include <QUrl>

namespace profile_settings_rules {

namespace {

QString defaultAddress() { return QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl); }

// The limit is higher than the cut so that shortening really saves space: 22 characters stay
// whole, while 23 become 20 plus the ellipsis, 21 in all.
constexpr qsizetype kShortAddressMax = 22;
constexpr qsizetype kShortAddressCut = 20;

}  // namespace

QString shortAddress(const QString& address) {
  QString shown = trimText(address);
  if (shown.isEmpty()) shown = defaultAddress();
  for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
    if (shown.startsWith(scheme)) {
      shown = shown.mid(scheme.size());
      break;
    }
  }
  if (shown.size() <= kShortAddressMax) return shown;
  return shown.left(kShortAddressCut) + QStringLiteral("…");
}

QString probeAddress(const QString& text) {
  const QString trimmed = trimText(text);
  return trimmed.isEmpty() ? defaultAddress() : trimmed;
}

bool isProbeable(const QString& address) {
  // Strict mode makes QUrl treat malformed text as invalid instead of repairing it into some other
  // address.
  return UrlLauncher::isLaunchable(QUrl(trimText(address), QUrl::StrictMode));
}

TestStatus testStatus(std::optional<bool> lastOutcome) {
  // Presence is tested first because an empty optional means no test yet, which differs from a
  // stored false.
  if (!lastOutcome) return {QStringLiteral("測試"), QStringLiteral("#8A8F98")};
  if (*lastOutcome) return {QStringLiteral("成功"), QStringLiteral("#16A34A")};
  return {QStringLiteral("失敗"), QStringLiteral("#DC2626")};
}

const std::vector<MockSettingsGroup>& mockSettingsGroups() {
  // Built on the first call and then shared by reference. Row order sets the index: the groups
  // cover 0 to 5, 6 to 8 and 9 to 13, so inserting a row shifts all those after it.
  static const std::vector<MockSettingsGroup> groups{
      {QString(),
       {
           {QStringLiteral("快速錄音"), QStringLiteral("mic"), QStringLiteral("#EF4444"), QString(), false,
            QStringLiteral("/settings/quick-record")},
           {QStringLiteral("轉寫語言"), QStringLiteral("translate"), QStringLiteral("#3B82F6"),
            QStringLiteral("中文 (台灣)"), false, QString()},
           {QStringLiteral("AI 筆記語言"), QStringLiteral("auto_awesome"), QStringLiteral("#8B5CF6"),
            QStringLiteral("中文 (台灣)"), true, QString()},
           {QStringLiteral("整合設定"), QStringLiteral("extension"), QStringLiteral("#10B981"), QString(), false,
            QString()},
           {QStringLiteral("通知"), QStringLiteral("notifications"), QStringLiteral("#F59E0B"), QString(), true,
            QString()},
           {QStringLiteral("高級設置"), QStringLiteral("tune"), QStringLiteral("#6B7280"), QString(), true, QString()},
       }},
      {QStringLiteral("工作區設置"),
       {
           {QStringLiteral("工作區設置"), QStringLiteral("workspaces"), QStringLiteral("#0EA5E9"), QString(), false,
            QString()},
           {QStringLiteral("成員信息"), QStringLiteral("group"), QStringLiteral("#14B8A6"), QString(), false, QString()},
           {QStringLiteral("範本"), QStringLiteral("description"), QStringLiteral("#F97316"), QString(), true,
            QString()},
       }},
      {QStringLiteral("其他"),
       {
           {QStringLiteral("獲取獎勵"), QStringLiteral("card_giftcard"), QStringLiteral("#EC4899"), QString(), false,
            QString()},
           {QStringLiteral("填寫問卷獲取時長"), QStringLiteral("assignment"), QStringLiteral("#6366F1"), QString(), false,
            QString()},
           {QStringLiteral("問題反饋"), QStringLiteral("feedback"), QStringLiteral("#22C55E"), QString(), false,
            QString()},
           {QStringLiteral("幫助中心"), QStringLiteral("help"), QStringLiteral("#3B82F6"), QString(), false, QString()},
           {QStringLiteral("關於Tallowin"), QStringLiteral("info"), QStringLiteral("#9CA3AF"), QString(), false,
            QString()},
       }},
  };
  return groups;
}

std::optional<MockSettingsItem> mockSettingsItemAt(int index) {
  // A negative index would pass the size comparison below and turn into a huge size_t.
  if (index < 0) return std::nullopt;
  for (const MockSettingsGroup& group : mockSettingsGroups()) {
    if (index < static_cast<int>(group.items.size())) return group.items[static_cast<size_t>(index)];
    // Makes the index relative to the next group: 7 becomes 1, the second row of the second group,
    // while 14 becomes 8, then 5, then 0 and finds nothing.
    index -= static_cast<int>(group.items.size());
  }
  return std::nullopt;
}

}  // namespace profile_settings_rules
