/*
 * Finds all terms in one pass by walking a trie whose failure links say where to go on after a
 * mismatch. The constructor builds the trie first and the links second, since a link can only
 * point to a state that exists. Counting then carries one state through each text, while the
 * totals, the text position and each term's earliest next start persist between calls.
 */
#include "services/learning/term_counter.h"

#include <algorithm>
#include <deque>

TermCounter::TermCounter(const QStringList& terms)
    : states_(1), rootNext_(0x10000, 0), counts_(std::size_t(terms.size()), 0), nextStart_(std::size_t(terms.size()), 0) {
  // The trie of the terms.
  for (qsizetype index = 0; index < terms.size(); ++index) {
    const QString& term = terms[index];
    if (term.isEmpty()) continue;
    int state = 0;
    for (const QChar c : term) {
      int next = child(state, c.unicode());
      if (next < 0) {
        next = int(states_.size());
        states_.push_back(State{{}, 0, -1, -1, states_[std::size_t(state)].depth + 1});
        if (state == 0) {
          rootNext_[c.unicode()] = next;
        } else {
          // Taken only after the push_back above, which may move the states and would leave an
          // earlier reference dangling.
          auto& edges = states_[std::size_t(state)].next;
          edges.insert(std::upper_bound(edges.begin(), edges.end(), std::make_pair(c.unicode(), 0)),
                       std::make_pair(c.unicode(), next));
        }
      }
      state = next;
    }
    // Of two equal terms the later would take over this state and the earlier would stay at 0.
    states_[std::size_t(state)].term = int(index);
  }

  // The failure links, breadth first: a state's link is found from its parent's.
  std::deque<int> queue;
  // States of depth 1 keep their defaults: they fail to the root and have no shorter match.
  for (int c = 0; c < 0x10000; ++c) {
    if (rootNext_[std::size_t(c)] != 0) queue.push_back(rootNext_[std::size_t(c)]);
  }
  while (!queue.empty()) {
    const int parent = queue.front();
    queue.pop_front();
    for (const auto& [c, state] : states_[std::size_t(parent)].next) {
      int fallback = states_[std::size_t(parent)].fail;
      int target = child(fallback, c);
      while (target < 0 && fallback != 0) {
        fallback = states_[std::size_t(fallback)].fail;
        target = child(fallback, c);
      }
      State& s = states_[std::size_t(state)];
      s.fail = std::max(target, 0);
      // The failure state is shallower than this one, so breadth-first order has already settled
      // its nextMatch.
      const State& failure = states_[std::size_t(s.fail)];
      s.nextMatch = failure.term >= 0 ? s.fail : failure.nextMatch;
      queue.push_back(state);
    }
  }
}

int TermCounter::child(int state, char16_t c) const {
  if (state == 0) {
    const int next = rootNext_[c];
    return next != 0 ? next : -1;
  }
  for (const auto& [edge, next] : states_[std::size_t(state)].next) {
    if (edge == c) return next;
    if (edge > c) break;
  }
  return -1;
}

void TermCounter::count(QStringView text) {
  int state = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    for (;;) {
      if (state == 0) {
        state = rootNext_[c];
        break;
      }
      const int next = child(state, c);
      if (next >= 0) {
        state = next;
        break;
      }
      state = states_[std::size_t(state)].fail;
    }
    const State& here = states_[std::size_t(state)];
    const qint64 end = position_ + i;
    for (int match = here.term >= 0 ? state : here.nextMatch; match >= 0;) {
      const State& found = states_[std::size_t(match)];
      const auto term = std::size_t(found.term);
      // With "aaaa" in nine a's, the match ending at 3 sets the next start to 4; those starting at
      // 1 to 3 are skipped, and the one starting at 4 counts.
      if (end - found.depth + 1 >= nextStart_[term]) {
        ++counts_[term];
        nextStart_[term] = end + 1;
      }
      match = found.nextMatch;
    }
  }
  position_ += text.size() + 1;
}
