#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Reads a grammar-correction reply. The model is asked for plain text between block markers
// ("<<<CORRECTED>>>" or a block number, up to the next marker or "<<<END>>>"); a reply without markers is
// read as JSON, and failing that as the bare corrected text.
class GrammarParser {
 public:
  // One block of the reply: its number (0 for CORRECTED) and its trimmed text.
  struct Block {
    int number = 0;
    QString text;

    friend bool operator==(const Block&, const Block&) = default;
  };

  // An object whose "corrected" holds the corrected text when the reply had one. With blocks it also
  // holds "items": [{"i": number, "corrected": text}] in block order. Throws the JSON-reading
  // AiChatException when the reply has no block, no JSON and no usable plain text.
  static nlohmann::ordered_json parse(const QString& reply);

  // The blocks of the reply in order, blank ones skipped; a later block with the same number replaces the
  // text and keeps the first one's place. A last block without an end marker runs to the end of the reply.
  static QList<Block> parseBlocks(const QString& reply);

  // The reply (or the content of its first fenced block) trimmed, when it reads as plain text: not empty,
  // not starting with "{" or "[", and naming neither "corrected" nor "items" in double quotes.
  static std::optional<QString> plain(const QString& reply);
};
