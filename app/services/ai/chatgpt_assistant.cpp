/*
 * Turns a lecture summary into a chat message and hands it to the browser through the clipboard
 * and launcher ports. Opening runs in a fixed order: refuse an empty summary, build the message,
 * copy it, then launch the page with or without the message in its address. The returned status
 * tells which of these steps was reached, and snackOf turns it into text for the user. The host is
 * checked when it is read from the preferences, not when the address is built.
 */
#include "services/ai/chatgpt_assistant.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard_port.h"
#include "platform/launcher/url_launcher.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/lecture_summary_result.h"

ChatGptAssistant::ChatGptAssistant(std::shared_ptr<ClipboardPort> clipboard, std::shared_ptr<UrlLauncher> launcher,
                                   QString webHost)
    : clipboard_(std::move(clipboard)), launcher_(std::move(launcher)), webHost_(std::move(webHost)) {}

bool ChatGptAssistant::isBareHostName(const QString& text) {
  if (text.isEmpty() || text.size() > 253) return false;
  for (const QStringView label : QStringView(text).split(u'.')) {
    // split keeps empty parts, so "a..b" and "chatgpt.com." are refused here. The emptiness test
    // must stay first, since front() and back() need at least one character.
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') return false;
    for (const QChar c : label) {
      // Explicit ASCII ranges refuse letters such as "é", and also ":", "/" and "@", which would
      // bring in a port, path or user.
      const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
      if (!allowed) return false;
    }
  }
  return true;
}

QString ChatGptAssistant::webHostFrom(const PreferenceStore& store) {
  const std::optional<QString> stored = store.getString(QString::fromLatin1(preference_keys::kChatGptWebHost));
  // A stored value that fails the check is passed over silently: "chatgpt.com:8080" yields the
  // default host.
  if (stored && isBareHostName(*stored)) return *stored;
  return QString::fromLatin1(kDefaultWebHost);
}

QCoro::Task<AssistantOpenStatus> ChatGptAssistant::openWithKeyPoints(LectureSummaryResult summary) const {
  // Keywords alone do not count as content, and an overview of blanks counts as none.
  if (trimmedView(summary.overview()).isEmpty() && summary.keyPoints().isEmpty()) {
    co_return AssistantOpenStatus::empty;
  }
  // The ports are held for the whole call, so the assistant may go away while it waits.
  const std::shared_ptr<ClipboardPort> clipboard = clipboard_;
  const std::shared_ptr<UrlLauncher> launcher = launcher_;
  const QString message = buildKeyPointsPrompt(summary);
  // Copying comes before launching, so the user can still paste the message when the page fails to
  // open or the message is too long for the address.
  co_await clipboard->setText(message);
  // A message of 5500 code units is still prefilled; one of 5501 is only copied.
  const bool prefill = message.size() <= kPrefillLimit;
  const QUrl url = buildChatGptUri(prefill ? std::optional<QString>(message) : std::nullopt);
  const bool opened = co_await launcher->launch(url);
  if (!opened) co_return AssistantOpenStatus::launchFailed;
  co_return prefill ? AssistantOpenStatus::prefilled : AssistantOpenStatus::copiedOnly;
}

QString ChatGptAssistant::snackOf(AssistantOpenStatus status) {
  switch (status) {
    case AssistantOpenStatus::prefilled:
      return l10n::tr().assistantPrefilled();
    case AssistantOpenStatus::copiedOnly:
      return l10n::tr().assistantCopiedOnly();
    case AssistantOpenStatus::empty:
      return l10n::tr().assistantEmpty();
    case AssistantOpenStatus::launchFailed:
      return l10n::tr().assistantLaunchFailed();
  }
  // Only a value outside the enumerators gets here, and it gives an empty text.
  return {};
}

QString ChatGptAssistant::buildKeyPointsPrompt(const LectureSummaryResult& summary) {
  // Fetched once, so all headings of one message come from the same prompt set.
  const AiPrompts prompts = AiPrompts::current();
  QStringList lines{prompts.call(QStringLiteral("assistantIntro")), prompts.call(QStringLiteral("assistantReply")),
                    QString()};
  const QString overview = trimText(summary.overview());
  if (!overview.isEmpty()) lines << prompts.call(QStringLiteral("assistantSummary")) << overview << QString();
  if (!summary.keyPoints().isEmpty()) {
    lines << prompts.call(QStringLiteral("assistantKeyPoints"));
    for (qsizetype i = 0; i < summary.keyPoints().size(); ++i) {
      // The index starts at zero, so the first point reads "1. ".
      lines << QString::number(i + 1) + QStringLiteral(". ") + summary.keyPoints()[i];
    }
    lines << QString();
  }
  if (!summary.keywords().isEmpty()) {
    lines << prompts.call(QStringLiteral("assistantKeywords"))
          << summary.keywords().join(prompts.call(QStringLiteral("listSep")));
  }
  // Each section adds an empty line after itself; trimming removes the last one when no keywords
  // follow.
  return trimText(lines.join(u'\n'));
}

QUrl ChatGptAssistant::buildChatGptUri(const std::optional<QString>& message) const {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(webHost_);
  url.setPath(QStringLiteral("/"));
  // Every character outside the unreserved set is percent-encoded, so "&", "+", "#" and "=" in the
  // message stay part of "q".
  if (message) url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(*message)));
  return url;
}
