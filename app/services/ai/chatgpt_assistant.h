#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ClipboardPort;
class LectureSummaryResult;
class PreferenceStore;
class UrlLauncher;

// How handing a summary to the ChatGPT web page ended.
enum class AssistantOpenStatus {
  prefilled,    // page opened with the message in its address; the message is also on the clipboard
  copiedOnly,   // the message was too long for the address: page opened without it, message on the clipboard
  empty,        // the summary has neither overview nor key points: nothing copied or opened
  launchFailed  // the message is on the clipboard, the page did not open
};

// Hands a lecture summary to the ChatGPT web page in the browser: writes its overview, key points and
// keywords into a first message, copies it to the clipboard and opens the page, with the message in the
// address when it is short enough for the page to prefill. No model is called and nothing is stored.
class ChatGptAssistant {
 public:
  // Messages up to this many UTF-16 code units (before URL encoding) go into the address.
  static constexpr qsizetype kPrefillLimit = 5500;
  static constexpr char kDefaultWebHost[] = "chatgpt.com";

  ChatGptAssistant(std::shared_ptr<ClipboardPort> clipboard, std::shared_ptr<UrlLauncher> launcher,
                   QString webHost = QString::fromLatin1(kDefaultWebHost));

  // The web page's host from the preference store: the stored value when it is a bare host name (no
  // scheme, port, path or user), else the default.
  static QString webHostFrom(const PreferenceStore& store);

  // Whether `text` is a bare DNS host name: dot-separated labels of ASCII letters, digits and inner
  // hyphens, each 1 to 63 long, 253 at most in all.
  static bool isBareHostName(const QString& text);

  QCoro::Task<AssistantOpenStatus> openWithKeyPoints(LectureSummaryResult summary) const;

  // The snack-bar text for a status, in the interface language.
  static QString snackOf(AssistantOpenStatus status);

  // The first message, with the headings of the current AI-output language; never ends with a line break.
  static QString buildKeyPointsPrompt(const LectureSummaryResult& summary);

  // https://<host>/ with the message as the only query parameter "q", or without a query for none.
  QUrl buildChatGptUri(const std::optional<QString>& message) const;

 private:
  std::shared_ptr<ClipboardPort> clipboard_;
  std::shared_ptr<UrlLauncher> launcher_;
  QString webHost_;
};
