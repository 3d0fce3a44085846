#include "services/ai/llm_json.h"

#include "core/text_trim.h"
#include "services/ai/ai_chat_exception.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using nlohmann::ordered_json;

namespace {

// --- Noise around the JSON (on UTF-16 text) ---

bool asciiEqualsIgnoringCase(QChar a, char b) {
  char16_t u = a.unicode();
  if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
  char16_t v = static_cast<unsigned char>(b);
  if (v >= u'A' && v <= u'Z') v = static_cast<char16_t>(v + 32);
  return u == v;
}

// The first position at or after `from` where `needle` (ASCII) stands, letter case ignored for ASCII
// letters only; -1 when there is none.
// `needle` starts with a character without letter case, which is searched for first.
qsizetype indexOfIgnoringAsciiCase(const QString& text, std::string_view needle, qsizetype from) {
  const qsizetype last = text.size() - static_cast<qsizetype>(needle.size());
  const QChar first = QLatin1Char(needle.front());
  for (qsizetype i = text.indexOf(first, from); i >= 0 && i <= last; i = text.indexOf(first, i + 1)) {
    bool equal = true;
    for (size_t k = 0; k < needle.size() && equal; ++k) {
      equal = asciiEqualsIgnoringCase(text[i + static_cast<qsizetype>(k)], needle[k]);
    }
    if (equal) return i;
  }
  return -1;
}

// Removes every reasoning block "<think>...</think>" (any letter case, the shortest span, across lines).
QString removeThinkBlocks(const QString& text) {
  constexpr std::string_view open = "<think>";
  constexpr std::string_view close = "</think>";
  qsizetype start = indexOfIgnoringAsciiCase(text, open, 0);
  if (start < 0) return text;
  QString out;
  qsizetype copied = 0;
  while (start >= 0) {
    const qsizetype end = indexOfIgnoringAsciiCase(text, close, start + static_cast<qsizetype>(open.size()));
    if (end < 0) break;  // an unclosed block stays, and so does every later opening
    out += QStringView(text).mid(copied, start - copied);
    copied = end + static_cast<qsizetype>(close.size());
    start = indexOfIgnoringAsciiCase(text, open, copied);
  }
  out += QStringView(text).mid(copied);
  return out;
}

// trimText also takes byte-order marks from both ends.
QString stripNoise(const QString& reply) {
  return trimText(removeThinkBlocks(trimText(reply)));
}

// The content of the first fenced block: three backticks, optionally the word "json", optional white
// space, then everything up to the next three backticks.
std::optional<QString> firstFencedBlock(const QString& text) {
  const QString fence = QStringLiteral("```");
  const qsizetype open = text.indexOf(fence);
  if (open < 0) return std::nullopt;
  qsizetype pos = open + 3;
  if (QStringView(text).mid(pos, 4) == u"json") {
    // "json" is optional: when no closing fence follows it, none follows the shorter start either.
    pos += 4;
  }
  while (pos < text.size() && isEcmaSpace(text[pos])) ++pos;
  const qsizetype close = text.indexOf(fence, pos);
  if (close < 0) return std::nullopt;
  return text.mid(pos, close - pos);
}

// --- Candidates and repairs (on UTF-8 bytes) ---
//
// Every decision below looks at ASCII characters only (brackets, quotes, backslashes, control codes),
// and in UTF-8 no byte of a multi-byte sequence is ASCII, so scanning bytes gives the same result as
// scanning UTF-16 code units.

// Decodes the code point starting at s[i] (valid UTF-8 assumed, as produced from a QString) and sets
// `length` to its byte count.
char32_t decodeAt(std::string_view s, size_t i, size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) -> char32_t {
    return i + k < s.size() ? static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F) : 0;
  };
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if (b0 < 0xE0) {
    length = 2;
    return (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
  }
  if (b0 < 0xF0) {
    length = 3;
    return (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  length = 4;
  return (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

bool isEcmaSpaceCodePoint(char32_t c) {
  return c <= 0xFFFF && isEcmaSpace(QChar(static_cast<char16_t>(c)));
}

bool isBlank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t length = 1;
    const char32_t c = decodeAt(s, i, length);
    if (c > 0xFFFF || !isTrimSpace(QChar(static_cast<char16_t>(c)))) return false;
    i += length;
  }
  return true;
}

// Follows a left-to-right walk over JSON text through its strings (escapes included).
class StringTracker {
 public:
  // Takes the next character; true when it stands outside every string and is no quotation mark.
  bool isStructural(char c) {
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      return false;
    }
    if (c == '"') inString_ = true;
    return !inString_;
  }

 private:
  bool inString_ = false;
  bool escaped_ = false;
};

// The text from the first `open` up to its matching `close` (brackets inside strings ignored, brackets
// of the other kind not counted), or up to the end when it is never closed; nothing when `open` is
// absent.
std::optional<std::string_view> extractBalanced(std::string_view s, char open, char close) {
  const size_t start = s.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  StringTracker strings;
  int depth = 0;
  for (size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    if (!strings.isStructural(c)) continue;
    if (c == open) {
      ++depth;
    } else if (c == close) {
      if (depth == 1) return s.substr(start, i - start + 1);
      --depth;
    }
  }
  return s.substr(start);
}

// Copies the text; every character inside a JSON string, other than an escape sequence, goes to
// `inside`, which appends what it becomes and yields true when the string ends at that character.
template <typename Inside>
std::string rewriteInsideStrings(std::string_view s, Inside inside) {
  std::string out;
  out.reserve(s.size() + 16);
  bool inString = false;
  bool escaped = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!inString) {
      out += c;
      if (c == '"') inString = true;
    } else if (escaped) {
      out += c;
      escaped = false;
    } else if (c == '\\') {
      out += c;
      escaped = true;
    } else {
      inString = !inside(s, i, out);
    }
  }
  return out;
}

// Raw control characters inside strings become escapes (\n, \r, \t, or \u00XX).
std::string escapeControlsInStrings(std::string_view s) {
  return rewriteInsideStrings(s, [](std::string_view text, size_t i, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    const char c = text[i];
    if (c == '"') {
      out += c;
      return true;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 32) {
      out += "\\u00";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else {
      out += c;
    }
    return false;
  });
}

// A quotation mark inside a string closes it only when what follows (after spaces, line breaks and
// tabs) is the end of the text or one of , } ] :
bool isClosingQuote(std::string_view s, size_t i) {
  size_t j = i + 1;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\n' || s[j] == '\r' || s[j] == '\t')) ++j;
  if (j >= s.size()) return true;
  const char next = s[j];
  return next == ',' || next == '}' || next == ']' || next == ':';
}

// Quotation marks inside strings that do not close them are escaped.
std::string escapeUnescapedQuotes(std::string_view s) {
  return rewriteInsideStrings(s, [](std::string_view text, size_t i, std::string& out) {
    const char c = text[i];
    if (c != '"') {
      out += c;
      return false;
    }
    if (isClosingQuote(text, i)) {
      out += c;
      return true;
    }
    out += "\\\"";
    return false;
  });
}

// Removes each comma outside strings that is followed only by white space and a closing brace or
// bracket. Text inside string values is the model's own and stays as it is.
std::string stripTrailingCommas(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  StringTracker strings;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (strings.isStructural(c) && c == ',') {
      size_t j = i + 1;
      while (j < s.size()) {
        size_t length = 1;
        if (!isEcmaSpaceCodePoint(decodeAt(s, j, length))) break;
        j += length;
      }
      if (j < s.size() && (s[j] == '}' || s[j] == ']')) continue;  // drop the comma, keep the rest
    }
    out += c;
  }
  return out;
}

std::optional<ordered_json> decodeStrict(const std::string& text) {
  ordered_json value = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || value.is_null()) return std::nullopt;
  return value;
}

// Decodes the candidate as it stands, then with repairs, in a fixed order; the first text that decodes
// wins. A repaired text equal to one tried before is not decoded again. No text gets all three repairs.
// Repairs are made only when the texts before them failed: most replies decode on the first try.
std::optional<ordered_json> tryDecode(std::string_view candidate) {
  if (isBlank(candidate)) return std::nullopt;
  std::vector<std::string> tried;
  tried.reserve(6);
  auto attempt = [&](std::string text) -> std::optional<ordered_json> {
    for (const std::string& earlier : tried) {
      if (earlier == text) return std::nullopt;
    }
    tried.push_back(std::move(text));
    return decodeStrict(tried.back());
  };
  if (auto value = attempt(std::string(candidate))) return value;
  const std::string controls = escapeControlsInStrings(candidate);
  if (auto value = attempt(controls)) return value;
  if (auto value = attempt(stripTrailingCommas(controls))) return value;
  const std::string quotes = escapeUnescapedQuotes(candidate);
  if (auto value = attempt(quotes)) return value;
  if (auto value = attempt(stripTrailingCommas(quotes))) return value;
  return attempt(escapeControlsInStrings(quotes));
}

// An extraction that found nothing counts as the empty text.
std::optional<ordered_json> tryDecodeExtracted(const std::optional<std::string_view>& candidate) {
  return tryDecode(candidate.value_or(std::string_view()));
}

}  // namespace

ordered_json LlmJson::parseObject(const QString& reply) {
  QString text = stripNoise(reply);
  if (auto block = firstFencedBlock(text)) text = stripNoise(*block);

  const std::string utf8 = text.toStdString();
  const std::string_view s(utf8);
  const size_t objectAt = s.find('{');
  const size_t arrayAt = s.find('[');

  // The array first when it opens before any object; each candidate is decoded once.
  const bool arrayFirst =
      arrayAt != std::string_view::npos && (objectAt == std::string_view::npos || arrayAt < objectAt);
  std::optional<ordered_json> value;
  if (arrayFirst) value = tryDecodeExtracted(extractBalanced(s, '[', ']'));
  if (!value) value = tryDecodeExtracted(extractBalanced(s, '{', '}'));
  if (!value && !arrayFirst) value = tryDecodeExtracted(extractBalanced(s, '[', ']'));
  if (!value) value = tryDecode(s);
  if (value && value->is_string()) value = tryDecode(value->get_ref<const std::string&>());

  if (value && value->is_array()) {
    ordered_json wrapped = ordered_json::object();
    wrapped["items"] = std::move(*value);
    return wrapped;
  }
  if (value && value->is_object()) return std::move(*value);
  throw AiChatException(parseFailedMessage());
}
