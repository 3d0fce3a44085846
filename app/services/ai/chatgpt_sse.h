#pragma once

// Readers of the ChatGPT backend's replies: a stream of server-sent events ("data: {json}" lines) or a
// plain JSON response object. All of them are lenient: lines and values they do not understand are
// passed over, and "nothing found" is none rather than an error.
//
// Event lines: the body split at line feeds, each line trimmed; only lines beginning with "data:" count;
// their payload (the rest, trimmed) is skipped when empty, "[DONE]" or not JSON; of the JSON values only
// objects (events) are read, by their "type".

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The reply text of a body: the "response.output_text.delta" deltas joined and trimmed; else the text of
// the last "response.output_item.done" item that has one; else the text of the last
// "response.completed" response. A body without any "data:" is read as one JSON response.
std::optional<QString> extractChatGptSseText(const QString& body);

// The text of one response object: its "output_text" when not blank (untrimmed), else the "text" (or
// "output_text") of every content entry of every output entry, joined and trimmed. A JSON string is
// decoded and read again; anything that is not an object gives none.
std::optional<QString> extractChatGptResponseText(const nlohmann::ordered_json& value);
std::optional<QString> extractChatGptResponseText(const QString& jsonText);

// The error message an event stream carries: that of the first "response.failed" event (its response's
// error, else its own error; none when it has neither), or of the first other event with an "error"
// object, or of the first "error" event without one (its own "message"). Events whose message is present
// but not a text are passed over.
std::optional<QString> extractChatGptSseError(const QString& body);

// Whether the stream carries an event that ends it in failure: one of type "error" or "response.failed".
bool chatGptSseFailed(const QString& body);

// The picture (base64, trimmed) of the last image-generation result in the stream: an
// "image_generation_call" item of "response.output_item.done", or an entry of the output list of
// "response.completed", whose "result" is a text that is not blank.
std::optional<QString> extractChatGptSseImage(const QString& body);

// The detail of a failed backend reply: a JSON object's "error"/"message", else its own "message", else
// the whole body; for any other body the stream's error (extractChatGptSseError), else the body cut to its
// first `maxLength` characters.
QString chatGptErrorDetail(const QString& body, qsizetype maxLength = 400);
