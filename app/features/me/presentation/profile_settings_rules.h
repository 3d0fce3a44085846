#pragma once

#include <QString>

#include <optional>
#include <vector>

// The rules of the profile settings page as plain functions: the short form of the Whisper server's
// address, the address a connection test goes to, whether it may be fetched at all, the test row's
// status, and the fixed table of the page's placeholder rows.
namespace profile_settings_rules {

// The address as the address row shows it: the default address when `address` is blank, a leading
// "http://" or "https://" removed, then whole up to 22 characters, else its first 20 and "…".
QString shortAddress(const QString& address);

// The address a connection test goes to: the text without surrounding blanks, the default when blank.
QString probeAddress(const QString& text);

// Whether a connection test may send requests to `address`: an http or https address with a host.
// Anything else (another scheme such as "file:" or "ftp:", a text that is no address) is never fetched.
bool isProbeable(const QString& address);

// The end of the test row: its text and colour.
struct TestStatus {
  QString text;
  QString color;

  friend bool operator==(const TestStatus&, const TestStatus&) = default;
};

// "測試" in grey before any test, "成功" in green after a successful one, "失敗" in red after a failed one.
TestStatus testStatus(std::optional<bool> lastOutcome);

// One placeholder row of the page: it shows its title, icon, value and dot and does nothing, unless it
// names a route, which a tap pushes.
struct MockSettingsItem {
  QString title;
  QString icon;
  QString iconColor;
  QString value;
  bool dot = false;
  QString route;
};

// The groups of placeholder rows in page order: the rows under the three live ones, "工作區設置" and "其他".
struct MockSettingsGroup {
  QString header;  // "" for the first group, which has none
  std::vector<MockSettingsItem> items;
};

const std::vector<MockSettingsGroup>& mockSettingsGroups();

// The placeholder row at `index`, counting through the groups in order; nothing outside the table.
std::optional<MockSettingsItem> mockSettingsItemAt(int index);

}  // namespace profile_settings_rules
