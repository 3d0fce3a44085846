// The profile settings page's rules: the short form of the Whisper server's address, the address a test
// goes to and whether it may be fetched, the test row's status, and the placeholder table.

#include "features/me/presentation/profile_settings_rules.h"

#include "services/speech/transcription_settings.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using profile_settings_rules::isProbeable;
using profile_settings_rules::MockSettingsGroup;
using profile_settings_rules::mockSettingsGroups;
using profile_settings_rules::MockSettingsItem;
using profile_settings_rules::mockSettingsItemAt;
using profile_settings_rules::probeAddress;
using profile_settings_rules::shortAddress;
using profile_settings_rules::testStatus;

TEST(ProfileSettingsRules, ShortAddress) {
  struct Case {
    QString address;
    QString shown;
  };
  const std::vector<Case> cases{
      {"", "127.0.0.1:8080"},  // the default address, whose scheme goes too
      {"   ", "127.0.0.1:8080"},
      {"http://192.168.1.20:8080", "192.168.1.20:8080"},
      {"https://whisper.example", "whisper.example"},
      // 22 characters after the scheme are shown whole, 23 are cut to 20 and "…".
      {"http://abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},
      {"https://abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrst…"},
      {"http://whisper.lab.university.example:9000/v1", "whisper.lab.universi…"},
      // Only a leading scheme is removed, and only http or https.
      {"ftp://files.example", "ftp://files.example"},
      {"whisper.local/http://x", "whisper.local/http://x"},
      {"HTTP://upper.example", "HTTP://upper.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortAddress(c.address), c.shown) << c.address.toStdString();
}

TEST(ProfileSettingsRules, TheAddressATestGoesToAndWhetherItMayBeFetched) {
  const QString fallback = QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl);
  EXPECT_EQ(probeAddress(QString()), fallback);
  EXPECT_EQ(probeAddress(QStringLiteral(" \t")), fallback);
  EXPECT_EQ(probeAddress(QStringLiteral("  http://10.0.0.5:8080 ")), QStringLiteral("http://10.0.0.5:8080"));

  struct Case {
    QString address;
    bool probeable;
  };
  const std::vector<Case> cases{
      {fallback, true},
      {"http://10.0.0.5:8080", true},
      {"https://whisper.example/base", true},
      {"http://[::1]:8080", true},
      {"ftp://127.0.0.1:8080", false},
      {"file:///etc/passwd", false},
      {"not an address", false},
      {"127.0.0.1:8080", false},  // no scheme: "127.0.0.1" is read as one
      {"http://", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isProbeable(c.address), c.probeable) << c.address.toStdString();
}

TEST(ProfileSettingsRules, TestRowStatus) {
  EXPECT_EQ(testStatus(std::nullopt).text, QStringLiteral("測試"));
  EXPECT_EQ(testStatus(true).text, QStringLiteral("成功"));
  EXPECT_EQ(testStatus(false).text, QStringLiteral("失敗"));
  // Grey, green and red: three different colours.
  EXPECT_NE(testStatus(std::nullopt).color, testStatus(true).color);
  EXPECT_NE(testStatus(true).color, testStatus(false).color);
  EXPECT_NE(testStatus(false).color, testStatus(std::nullopt).color);
}

TEST(ProfileSettingsRules, ThePlaceholderTable) {
  const std::vector<MockSettingsGroup>& groups = mockSettingsGroups();
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_EQ(groups[0].header, QString());
  EXPECT_EQ(groups[1].header, QStringLiteral("工作區設置"));
  EXPECT_EQ(groups[2].header, QStringLiteral("其他"));
  EXPECT_EQ(groups[0].items.size(), 6U);
  EXPECT_EQ(groups[1].items.size(), 3U);
  EXPECT_EQ(groups[2].items.size(), 5U);

  // Rows are counted through the groups; only "快速錄音" goes anywhere.
  const QStringList titles{"快速錄音", "轉寫語言", "AI 筆記語言", "整合設定", "通知", "高級設置", "工作區設置",
                           "成員信息", "範本", "獲取獎勵", "填寫問卷獲取時長", "問題反饋", "幫助中心", "關於Tallowin"};
  const QList<int> dotted{2, 4, 5, 8};
  for (int index = 0; index < titles.size(); ++index) {
    SCOPED_TRACE(index);
    const std::optional<MockSettingsItem> item = mockSettingsItemAt(index);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, titles[index]);
    EXPECT_EQ(item->dot, dotted.contains(index));
    EXPECT_EQ(item->route, index == 0 ? QStringLiteral("/settings/quick-record") : QString());
    EXPECT_EQ(item->value, index == 1 || index == 2 ? QStringLiteral("中文 (台灣)") : QString());
    EXPECT_FALSE(item->icon.isEmpty());
  }
  EXPECT_FALSE(mockSettingsItemAt(-1).has_value());
  EXPECT_FALSE(mockSettingsItemAt(static_cast<int>(titles.size())).has_value());
}

}  // namespace
