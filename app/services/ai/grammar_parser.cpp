#include "services/ai/grammar_parser.h"

#include "core/text_trim.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/llm_json.h"

#include <QStringView>

#include <limits>

using nlohmann::ordered_json;

namespace {

// A block marker: "<<<", then CORRECTED (any letter case), END (any letter case) or ASCII digits, then ">>>".
struct Marker {
  qsizetype start = 0;
  qsizetype end = 0;  // just past the closing ">>>"
  enum class Kind { corrected, number, end } kind = Kind::end;
  int number = 0;
};

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool startsWithWord(QStringView text, qsizetype pos, QStringView upperWord) {
  if (text.size() - pos < upperWord.size()) return false;
  return text.mid(pos, upperWord.size()).compare(upperWord, Qt::CaseInsensitive) == 0;
}

// The marker that starts exactly at `pos`, if one does.
std::optional<Marker> markerAt(QStringView text, qsizetype pos) {
  if (!text.mid(pos).startsWith(u"<<<")) return std::nullopt;
  Marker marker{.start = pos};
  qsizetype at = pos + 3;
  if (startsWithWord(text, at, u"CORRECTED")) {
    marker.kind = Marker::Kind::corrected;
    at += 9;
  } else if (startsWithWord(text, at, u"END")) {
    marker.kind = Marker::Kind::end;
    at += 3;
  } else {
    const qsizetype digits = at;
    qint64 value = 0;
    while (at < text.size() && isAsciiDigit(text[at])) {
      // A number too large for an int still marks a block; it is clamped rather than wrapped.
      value = std::min<qint64>(value * 10 + (text[at].unicode() - u'0'), std::numeric_limits<int>::max());
      ++at;
    }
    if (at == digits) return std::nullopt;
    marker.kind = Marker::Kind::number;
    marker.number = static_cast<int>(value);
  }
  if (!text.mid(at).startsWith(u">>>")) return std::nullopt;
  marker.end = at + 3;
  return marker;
}

// Every marker of the text, left to right. No marker can begin inside another (a marker holds no "<"
// after its opening), so the scan moves past each one it finds: one pass over the text.
QList<Marker> markersOf(QStringView text) {
  QList<Marker> markers;
  qsizetype pos = 0;
  while (true) {
    pos = text.indexOf(u"<<<", pos);
    if (pos < 0) break;
    if (const auto marker = markerAt(text, pos)) {
      markers.append(*marker);
      pos = marker->end;
    } else {
      ++pos;
    }
  }
  return markers;
}

}  // namespace

QList<GrammarParser::Block> GrammarParser::parseBlocks(const QString& reply) {
  // The closing marker makes the last block end even when the model left out its own end marker.
  const QString text = reply + QStringLiteral("\n<<<END>>>");
  const QList<Marker> markers = markersOf(text);
  QList<Block> blocks;
  // A block starts at a CORRECTED or numbered marker and runs to the next marker of any kind; the text
  // before the first marker and after an END marker belongs to no block.
  for (qsizetype i = 0; i + 1 < markers.size(); ++i) {
    const Marker& marker = markers[i];
    if (marker.kind == Marker::Kind::end) continue;
    const QString content = trimText(text.mid(marker.end, markers[i + 1].start - marker.end));
    if (content.isEmpty()) continue;
    const int number = marker.kind == Marker::Kind::corrected ? 0 : marker.number;
    bool replaced = false;
    for (Block& block : blocks) {
      if (block.number == number) {
        block.text = content;
        replaced = true;
        break;
      }
    }
    if (!replaced) blocks.append({number, content});
  }
  return blocks;
}

std::optional<QString> GrammarParser::plain(const QString& reply) {
  QString text = trimText(reply);
  const qsizetype open = text.indexOf(QStringLiteral("```"));
  if (open >= 0) {
    qsizetype pos = open + 3;
    if (QStringView(text).mid(pos, 4) == u"json") pos += 4;
    while (pos < text.size() && isEcmaSpace(text[pos])) ++pos;
    const qsizetype close = text.indexOf(QStringLiteral("```"), pos);
    if (close >= 0) text = trimText(text.mid(pos, close - pos));
  }
  if (text.isEmpty() || text.startsWith(u'{') || text.startsWith(u'[')) return std::nullopt;
  if (text.contains(QStringLiteral("\"corrected\"")) || text.contains(QStringLiteral("\"items\""))) {
    return std::nullopt;
  }
  return text;
}

ordered_json GrammarParser::parse(const QString& reply) {
  const QList<Block> blocks = parseBlocks(reply);
  if (blocks.isEmpty()) {
    try {
      return LlmJson::parseObject(reply);
    } catch (const AiChatException&) {
      const std::optional<QString> text = plain(reply);
      if (!text) throw;
      ordered_json result = ordered_json::object();
      result["corrected"] = text->toStdString();
      return result;
    }
  }
  ordered_json result = ordered_json::object();
  ordered_json items = ordered_json::array();
  for (const Block& block : blocks) {
    ordered_json item = ordered_json::object();
    item["i"] = block.number;
    item["corrected"] = block.text.toStdString();
    items.push_back(std::move(item));
    if (block.number == 0) result["corrected"] = block.text.toStdString();
  }
  result["items"] = std::move(items);
  return result;
}
