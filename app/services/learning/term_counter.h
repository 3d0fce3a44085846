#pragma once

// Counts the occurrences of a fixed set of terms in a series of texts, every term in one pass over each
// text (an Aho-Corasick automaton over UTF-16 code units), instead of one search of every text per term.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

class TermCounter {
 public:
  // The terms to count, by their position in `terms`; they must be distinct. An empty term is never found.
  explicit TermCounter(const QStringList& terms);

  // Adds the occurrences in `text`. For each term they are the ones QString::indexOf finds when every
  // search starts right after the previous match, so they never overlap one another (four in "aaaaaaaaa"
  // hold "aaaa" twice); occurrences of different terms may overlap. Texts are counted as if joined by a
  // character no term holds: no occurrence spans two texts.
  void count(QStringView text);

  // The occurrences of the term at `index` in the texts counted so far.
  qint64 occurrences(qsizetype index) const { return counts_[std::size_t(index)]; }

 private:
  struct State {
    std::vector<std::pair<char16_t, int>> next;  // the trie's edges, sorted by character
    int fail = 0;        // the state of the longest proper suffix that is also a prefix of a term
    int term = -1;       // the term that ends here, if any
    int nextMatch = -1;  // the nearest state on the failure chain (this one excluded) where a term ends
    int depth = 0;       // the length of the prefix this state stands for
  };

  int child(int state, char16_t c) const;

  std::vector<State> states_;
  std::vector<int> rootNext_;  // the root's edges for every code unit, 0 where there is none
  std::vector<qint64> counts_;
  std::vector<qint64> nextStart_;  // per term: where its next occurrence may start at the earliest
  qint64 position_ = 0;            // where the next text starts, counting one separator after each text
};
