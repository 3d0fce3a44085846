/*
 * Reads text, errors and pictures out of backend replies. The stream readers share forEachEvent,
 * which turns the body into JSON events and hands them to a callback whose return value decides
 * whether the walk goes on. Readers that want the last or best result walk to the end and choose
 * afterwards, while the error readers stop at the first event that settles the answer. Missing or
 * mistyped members come back as a shared null value, so nested lookups need no checks in between.
 */
#include "services/ai/chatgpt_sse.h"

#include "core/text_trim.h"

#include <QStringList>

#include <functional>

using nlohmann::ordered_json;

namespace {

ordered_json parseEventJson(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // With the last argument false, bad input gives a discarded value instead of an exception. Such
  // a value is not an object, so the object checks of the callers reject it too.
  return ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
}

QString toQString(const ordered_json& value) { return QString::fromStdString(value.get<std::string>()); }

// The member `name` of an object, or null when the value is no object or lacks it.
const ordered_json& member(const ordered_json& value, const char* name) {
  // One lasting null lets the function return a reference in every case, and lets calls be nested,
  // as in member(member(event, "response"), "error"). A found member refers into `value`, which
  // must stay alive meanwhile.
  static const ordered_json kNull;
  if (!value.is_object()) return kNull;
  const auto found = value.find(name);
  return found == value.end() ? kNull : *found;
}

// Calls `onEvent` for every event of the stream, in order, until it returns false.
void forEachEvent(const QString& body, const std::function<bool(const ordered_json&)>& onEvent) {
  const QStringList lines = body.split(QLatin1Char('\n'));
  for (const QString& rawLine : lines) {
    const QString line = trimText(rawLine);
    if (!line.startsWith(QLatin1String("data:"))) continue;
    // 5 is the length of "data:". Each such line is parsed by itself; JSON spread over several
    // lines is not joined.
    const QString payload = trimText(line.mid(5));
    if (payload.isEmpty() || payload == QLatin1String("[DONE]")) continue;
    const ordered_json event = parseEventJson(payload);
    if (!event.is_object()) continue;  // not JSON (discarded) or not an event
    if (!onEvent(event)) return;
  }
}

bool isEventType(const ordered_json& event, const char* type) {
  const ordered_json& value = member(event, "type");
  return value.is_string() && value.get<std::string>() == type;
}

// What an error message lookup found: nothing there, a text, or something else (which is passed over).
enum class Lookup { missing, text, other };

// Writes `message` only when it returns `text`. An `error` that is no object counts as `missing`,
// the same as an absent or null message.
Lookup messageAt(const ordered_json& error, QString& message) {
  const ordered_json& value = member(error, "message");
  if (value.is_null()) return Lookup::missing;
  if (!value.is_string()) return Lookup::other;
  message = toQString(value);
  return Lookup::text;
}

}  // namespace

std::optional<QString> extractChatGptResponseText(const ordered_json& value) {
  if (value.is_string()) {
    const ordered_json decoded = parseEventJson(toQString(value));
    if (decoded.is_discarded()) return std::nullopt;
    // The decoded value may be a string again. Every round strips one layer of JSON quoting, so
    // the recursion ends.
    return extractChatGptResponseText(decoded);
  }
  if (!value.is_object()) return std::nullopt;
  const ordered_json& outputText = member(value, "output_text");
  if (outputText.is_string() && !trimText(toQString(outputText)).isEmpty()) return toQString(outputText);

  QString joined;
  const ordered_json& output = member(value, "output");
  if (output.is_array()) {
    for (const ordered_json& item : output) {
      const ordered_json& content = member(item, "content");
      if (!content.is_array()) continue;
      for (const ordered_json& part : content) {
        if (!part.is_object()) continue;
        // "output_text" is consulted only when "text" is absent or null; a "text" of another type
        // adds nothing and does not fall back.
        const ordered_json& text = member(part, "text").is_null() ? member(part, "output_text") : member(part, "text");
        if (text.is_string()) joined += toQString(text);
      }
    }
  }
  const QString trimmed = trimText(joined);
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

std::optional<QString> extractChatGptResponseText(const QString& jsonText) {
  // Wraps the raw text in a JSON string value without parsing it, so that the overload above does
  // the decoding and bad JSON gives none.
  return extractChatGptResponseText(ordered_json(jsonText.toStdString()));
}

std::optional<QString> extractChatGptSseText(const QString& body) {
  const QString trimmed = trimText(body);
  if (trimmed.isEmpty()) return std::nullopt;
  if (!trimmed.contains(QLatin1String("data:"))) return extractChatGptResponseText(trimmed);

  QString buffer;
  // The candidates are kept apart because their rank, not their order in the stream, decides:
  // deltas, then items, then the completed response.
  std::optional<QString> lastItemText;
  std::optional<QString> completedText;
  forEachEvent(trimmed, [&](const ordered_json& event) {
    if (isEventType(event, "response.output_text.delta")) {
      const ordered_json& delta = member(event, "delta");
      if (delta.is_string()) buffer += toQString(delta);
    } else if (isEventType(event, "response.output_item.done")) {
      ordered_json wrapper = ordered_json::object();
      // Wrapping the item as a one-entry output list lets the response reader handle it. A missing
      // item becomes a null entry, which yields no text and leaves the earlier one standing.
      wrapper["output"] = ordered_json::array({member(event, "item")});
      const std::optional<QString> text = extractChatGptResponseText(wrapper);
      if (text && !text->isEmpty()) lastItemText = text;
    } else if (isEventType(event, "response.completed")) {
      completedText = extractChatGptResponseText(member(event, "response"));
    }
    return true;
  });
  // Trimmed only after joining, because a delta can begin or end with a space that separates
  // words: "Hello" and " world" must stay apart.
  const QString joined = trimText(buffer);
  if (!joined.isEmpty()) return joined;
  if (lastItemText && !lastItemText->isEmpty()) return lastItemText;
  if (completedText && !completedText->isEmpty()) return completedText;
  return std::nullopt;
}

std::optional<QString> extractChatGptSseError(const QString& body) {
  std::optional<QString> result;
  forEachEvent(body, [&](const ordered_json& event) {
    QString message;
    if (isEventType(event, "response.failed")) {
      // The response's own error is asked first. Only a `missing` there leads on to the event's
      // error; a message of another type skips the whole event.
      switch (messageAt(member(member(event, "response"), "error"), message)) {
        case Lookup::text: result = message; return false;
        case Lookup::other: return true;
        case Lookup::missing: break;
      }
      switch (messageAt(member(event, "error"), message)) {
        case Lookup::text: result = message; return false;
        case Lookup::other: return true;
        case Lookup::missing: return false;  // a failure without a message: the search ends with none
      }
    }
    // An error object is used on any type of event. Events with neither that nor the type "error",
    // such as text deltas, end up with a holder that is no object and are passed over.
    const ordered_json& error = member(event, "error");
    // An "error" event without an error object carries its message itself.
    const ordered_json& holder = error.is_object() ? error : isEventType(event, "error") ? event : error;
    if (!holder.is_object()) return true;
    switch (messageAt(holder, message)) {
      case Lookup::text: result = message; return false;
      case Lookup::other: return true;
      // An error without a message ends the search with none, so a later event cannot supply the
      // text.
      case Lookup::missing: return false;
    }
    return true;
  });
  return result;
}

bool chatGptSseFailed(const QString& body) {
  bool failed = false;
  forEachEvent(body, [&](const ordered_json& event) {
    // Overwritten for each event, but the walk stops at the first failure, so a later event cannot
    // reset it.
    failed = isEventType(event, "error") || isEventType(event, "response.failed");
    return !failed;
  });
  return failed;
}

std::optional<QString> extractChatGptSseImage(const QString& body) {
  std::optional<QString> picture;
  // Every match replaces the previous picture, which makes the last one win; blank or mistyped
  // results leave it as it is.
  const auto look = [&](const ordered_json& entry) {
    const ordered_json& type = member(entry, "type");
    const ordered_json& result = member(entry, "result");
    if (!type.is_string() || type.get<std::string>() != "image_generation_call" || !result.is_string()) return;
    const QString trimmed = trimText(toQString(result));
    if (!trimmed.isEmpty()) picture = trimmed;
  };
  forEachEvent(body, [&](const ordered_json& event) {
    if (isEventType(event, "response.output_item.done")) {
      look(member(event, "item"));
    } else if (isEventType(event, "response.completed")) {
      const ordered_json& output = member(member(event, "response"), "output");
      if (output.is_array()) {
        for (const ordered_json& entry : output) look(entry);
      }
    }
    return true;
  });
  return picture;
}

QString chatGptErrorDetail(const QString& body, qsizetype maxLength) {
  const ordered_json json = parseEventJson(body);
  if (json.is_object()) {
    const ordered_json& error = member(json, "error");
    // Turns false when a member is present with the wrong type. For {"error":"x"} the object's own
    // "message" is then not consulted; the body goes to the stream reader and, without an event
    // there, is returned up to `maxLength`.
    bool readable = true;
    if (!error.is_null()) {
      if (!error.is_object()) {
        readable = false;  // "error" cannot be indexed
      } else {
        const ordered_json& message = member(error, "message");
        if (message.is_string()) return toQString(message);
        if (!message.is_null()) readable = false;
      }
    }
    if (readable) {
      const ordered_json& message = member(json, "message");
      if (message.is_string()) return toQString(message);
      // An object with neither message is returned whole; `maxLength` applies only to the last
      // line of the function.
      if (message.is_null()) return body;
    }
  }
  if (const std::optional<QString> streamed = extractChatGptSseError(body)) return *streamed;
  return body.size() > maxLength ? body.left(maxLength) : body;
}
